"""The package and the tool read and write the same model files and map points the same way."""

import numpy
import pytest

import piecewise


def _lines_to_points(text):
    rows = [line.split() for line in text.splitlines() if line.strip() and not line.startswith("#")]
    return numpy.array([[float(v) for v in row] for row in rows])


def _points_to_lines(points):
    return "".join("%r %r\n" % (float(x), float(y)) for x, y in points)


@pytest.fixture()
def tool_model(tool, data, tmp_path):
    path = tmp_path / "tool.pwm"
    tool("fit", data / "sample.gcps", "-o", path)
    return path


def test_the_tools_model_maps_here_as_it_does_there(tool, tool_model, scattered):
    model = piecewise.Model.load(tool_model)
    for extra, inverse in (([], False), (["--inverse"], True)):
        there = _lines_to_points(tool("transform", "-m", tool_model, *extra, stdin=_points_to_lines(scattered)))
        assert numpy.array_equal(model.transform(scattered, inverse=inverse), there)


def test_models_saved_here_are_the_tools(tool, tool_model, sample_model, tmp_path):
    mine = tmp_path / "mine.pwm"
    sample_model.save(mine)
    assert tool("compare", mine, tool_model).strip() == "same"
    assert mine.read_bytes() == tool_model.read_bytes()
    inverse = tmp_path / "inverse.pwm"
    sample_model.inverse().save(inverse)
    assert tool("compare", inverse, tool_model).strip() == "inverse"
    tool_inverse = tmp_path / "tool-inverse.pwm"
    tool("invert", tool_model, "-o", tool_inverse)
    assert piecewise.Model.load(tool_inverse).same_as(sample_model.inverse())


@pytest.mark.parametrize("default", ["identity", "affine", "poly2"])
def test_triangulations_import_as_the_tool_imports_them(tool, data, tmp_path, default):
    path = tmp_path / "tin.pwm"
    tin = data / "tin" / "fi_nls_ykj_etrs35fin.json"
    tool("import-tin", tin, "-o", path, "--default", default)
    assert piecewise.Model.from_tin(tin, default=default).same_as(piecewise.Model.load(path))


def test_windows_match_the_tool(tool, tool_model):
    model = piecewise.Model.load(tool_model)
    affine = (0.5, 0.1, 3.0, -0.1, 0.5, 7.0)
    text = tool("window", "-m", tool_model, "--size", "7x4", "--origin", "2,5", "--affine", ",".join(map(repr, affine)))
    there = _lines_to_points(text)
    here = model.window(7, 4, first_col=2, first_row=5, affine=affine)
    assert numpy.array_equal(there[:, :2], numpy.argwhere(numpy.ones((4, 7)))[:, ::-1] + [2, 5])
    assert numpy.array_equal(here.reshape(-1, 2), there[:, 2:])


@pytest.mark.parametrize(
    "keywords, options",
    [
        ({}, []),
        ({"method": "tps", "tolerance": 0.05}, ["--method", "tps", "--tolerance", "0.05"]),
        (
            {"method": "tps", "extent": (-10, -10, 520, 400), "outside": "none"},
            ["--method", "tps", "--extent", "-10,-10,520,400", "--outside", "none"],
        ),
        ({"outside": "none"}, ["--outside", "none"]),
        ({"outside": "nearest-side"}, ["--outside", "nearest-side"]),
        ({"outside": "nearest-centroid", "margin": 20.0}, ["--outside", "nearest-centroid", "--margin", "20"]),
        ({"default": "poly2", "outside": "nearest-centroid"}, ["--default", "poly2", "--outside", "nearest-centroid"]),
    ],
)
def test_fits_with_choices_are_the_tools(tool, data, sample_points, scattered, tmp_path, keywords, options):
    path = tmp_path / "tool.pwm"
    tool("fit", data / "sample.gcps", "-o", path, *options)
    there = piecewise.Model.load(path)
    here = piecewise.Model.fit(*sample_points, **keywords)
    assert here.same_as(there)
    mapped = _lines_to_points(tool("transform", "-m", path, stdin=_points_to_lines(scattered)))
    assert numpy.array_equal(here.transform(scattered), mapped, equal_nan=True)


@pytest.mark.parametrize(
    "keywords, options",
    [
        ({"outside": "none"}, ["--outside", "none"]),
        # Nearest-side reaches every point outside: piece 0 only marks the rule.
        ({"outside": "nearest-side"}, ["--outside", "nearest-side"]),
        ({"default": "affine", "outside": "nearest-centroid"}, ["--default", "affine", "--outside", "nearest-centroid"]),
    ],
)
def test_triangulations_with_choices_import_as_the_tool_imports_them(tool, data, tmp_path, keywords, options):
    path = tmp_path / "tin.pwm"
    tin = data / "tin" / "fi_nls_ykj_etrs35fin.json"
    tool("import-tin", tin, "-o", path, *options)
    assert piecewise.Model.from_tin(tin, **keywords).same_as(piecewise.Model.load(path))
