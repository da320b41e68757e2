"""Exported triangulation files run through PROJ's own API (pyproj) give the tool's answers."""

import os
import pathlib
import subprocess
import sys

import numpy
import pytest

pyproj = pytest.importorskip("pyproj")

CONTROL_POINTS = "0 0 100 200\n10 0 110.5 201\n10 10 109 211\n0 10 99.5 210\n5 4 105.2 204.1\n3 7 102.9 207.2\n"
FINLAND = pathlib.Path(__file__).resolve().parents[2] / "data" / "tin" / "fi_nls_ykj_etrs35fin.json"


def _points_in_and_around(x0, y0, x1, y1, steps=6):
    """A grid inside the extent, and points around it (for the fits, within the extent's diagonal)."""
    i, j = numpy.meshgrid(numpy.arange(steps + 1), numpy.arange(steps + 1), indexing="ij")
    grid = numpy.column_stack(
        [x0 + (x1 - x0) * (i.ravel() + 0.37) / (steps + 0.74), y0 + (y1 - y0) * (j.ravel() + 0.41) / (steps + 0.82)]
    )
    ring = [(-0.3, 0.5), (1.7, -0.2), (0.4, 1.1), (1.9, 1.6), (0.5, -0.05), (-0.2, -0.3)]
    beyond = numpy.array([[x0 + (x1 - x0) * fx, y0 + (y1 - y0) * fy] for fx, fy in ring])
    assert not numpy.any((beyond[:, 0] > x0) & (beyond[:, 0] < x1) & (beyond[:, 1] > y0) & (beyond[:, 1] < y1))
    return grid, beyond


def _tool_map(tool, model, points, inverse):
    lines = "".join("%r %r\n" % (float(x), float(y)) for x, y in points)
    out = tool("transform", "-m", model, *(["--inverse"] if inverse else []), stdin=lines)
    return numpy.array([[float(v) for v in line.split()[:2]] for line in out.splitlines()]).reshape(-1, 2)


def _pyproj_map(pipeline, points, inverse):
    transformer = pyproj.Transformer.from_pipeline(pipeline)
    x, y = transformer.transform(points[:, 0], points[:, 1], direction="INVERSE" if inverse else "FORWARD")
    mapped = numpy.column_stack([x, y])
    mapped[~numpy.isfinite(mapped)] = numpy.nan  # PROJ's "no image" is inf, the tool's nan
    return mapped


def _assert_same(got, expected):
    assert got.shape == expected.shape
    numpy.testing.assert_array_equal(numpy.isnan(got), numpy.isnan(expected))
    both = ~numpy.isnan(expected)
    assert numpy.all(numpy.abs(got[both] - expected[both]) <= 1e-9 * numpy.maximum(1.0, numpy.abs(expected[both])))


# name, the command that makes the model (G: the control points), export flags, extent asked at,
# where the file answers outside the triangles as the model does: both ways, forward only, nowhere.
CASES = [
    ("fit, none outside", ["fit", "G", "--outside", "none"], [], (0, 0, 10, 10), "both"),
    ("fit, nearest side", ["fit", "G", "--outside", "nearest-side"], [], (0, 0, 10, 10), "both"),
    ("fit, spline", ["fit", "G", "--method", "tps", "--outside", "none"], [], (0, 0, 10, 10), "both"),
    # Within its margin (the extent's diagonal) the file's nearest_centroid is the model's outside
    # forward. Backward PROJ takes the triangle whose image's centroid is nearest, while the model
    # inverts the piece that mapped there: beyond the triangles' images the two part.
    ("fit, nearest centroid", ["fit", "G", "--outside", "nearest-centroid"], ["--drop-default"], (0, 0, 10, 10),
     "forward"),
    ("fit, default dropped", ["fit", "G", "--outside", "default"], ["--drop-default"], (0, 0, 10, 10), "nowhere"),
    ("import, Finland", ["import-tin", str(FINLAND)], [], (3.1e6, 6.62e6, 3.75e6, 7.78e6), "both"),
]


@pytest.mark.parametrize("name, make, flags, extent, outside_kept", CASES, ids=[c[0] for c in CASES])
def test_pyproj_gives_the_tools_answers_both_ways(tool, tmp_path, name, make, flags, extent, outside_kept):
    (tmp_path / "g.txt").write_text(CONTROL_POINTS)
    model, tin = tmp_path / "m.pwm", tmp_path / "m.json"
    tool(*[str(tmp_path / "g.txt") if word == "G" else word for word in make], "-o", model)
    tool("export-tin", model, "-o", tin, *flags)
    # A user with the file at hand names it by its whole path.
    pipeline = "+proj=pipeline +step +proj=tinshift +file=" + str(tin)
    inside, beyond = _points_in_and_around(*extent)

    _assert_same(_pyproj_map(pipeline, inside, False), _tool_map(tool, model, inside, False))
    images = _tool_map(tool, model, inside, False)
    _assert_same(_pyproj_map(pipeline, images, True), _tool_map(tool, model, images, True))

    from_proj = _pyproj_map(pipeline, beyond, False)
    if outside_kept == "nowhere":
        # The dropped piece 0 leaves PROJ without an image where the model has one.
        assert numpy.isnan(from_proj).all()
        assert not numpy.isnan(_tool_map(tool, model, beyond, False)).any()
        return
    _assert_same(from_proj, _tool_map(tool, model, beyond, False))
    if outside_kept == "both":
        # Back from the images of the points around, and from points well beyond the images.
        images = _tool_map(tool, model, beyond, False)
        images = images[~numpy.isnan(images[:, 0])]
        width = extent[2] - extent[0]
        far = _tool_map(tool, model, inside[:3], False) - [2 * width, 0]
        images = numpy.vstack([images, far])
        _assert_same(_pyproj_map(pipeline, images, True), _tool_map(tool, model, images, True))


# What a QGIS user pastes: the file named without a path, found through PROJ's own search, by
# PROJ_DATA or in the user directory PROJ always reads. Run in a child so that this process's PROJ
# settings stay as they were.
FOUND_BY_NAME = """
import sys
import pyproj
t = pyproj.Transformer.from_pipeline("+proj=pipeline +step +proj=tinshift +file=ykj_etrs35fin.json")
x, y = t.transform(float(sys.argv[1]), float(sys.argv[2]))
bx, by = t.transform(x, y, direction="INVERSE")
print(repr(x), repr(y), repr(bx), repr(by))
"""


@pytest.mark.parametrize("where", ["PROJ_DATA", "user directory"])
def test_the_readme_pipeline_finds_the_file_by_name(tool, tmp_path, where):
    model = tmp_path / "fi.pwm"
    tool("import-tin", FINLAND, "-o", model)
    environment = {k: v for k, v in os.environ.items() if k not in ("PROJ_DATA", "PROJ_LIB", "XDG_DATA_HOME")}
    system_data = pyproj.datadir.get_data_dir()
    # PROJ's user directory is $XDG_DATA_HOME/proj: here a new one, so that none of this user's counts.
    environment["XDG_DATA_HOME"] = str(tmp_path / "home")
    if where == "PROJ_DATA":
        folder = tmp_path / "grids"
        environment["PROJ_DATA"] = os.pathsep.join([str(folder), system_data])
    else:
        folder = tmp_path / "home" / "proj"
    folder.mkdir(parents=True)
    tool("export-tin", model, "-o", folder / "ykj_etrs35fin.json")

    def run(env):
        done = subprocess.run([sys.executable, "-c", FOUND_BY_NAME, "3300000", "7000000"], env=env,
                              capture_output=True, text=True)
        return done

    done = run(environment)
    assert done.returncode == 0, done.stderr
    x, y, bx, by = (float(v) for v in done.stdout.split())
    expected = _tool_map(tool, model, numpy.array([[3300000.0, 7000000.0]]), False)[0]
    assert abs(x - expected[0]) <= 1e-9 * abs(expected[0]) and abs(y - expected[1]) <= 1e-9 * abs(expected[1])
    assert round(x, 4) == 299909.6269 and round(y, 4) == 6997066.2009  # the README's line
    assert abs(bx - 3300000) < 1e-6 and abs(by - 7000000) < 1e-6

    # Without the folder in the search the bare name is not found.
    (folder / "ykj_etrs35fin.json").rename(tmp_path / "moved.json")
    missing = run(environment)
    assert missing.returncode != 0
    assert "ykj_etrs35fin.json" in missing.stderr or "file" in missing.stderr
