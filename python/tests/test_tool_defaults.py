"""Each entry point the package shares with the tool gives the same model or output for the same
choices, and for none: Python's defaults are the tool's."""

import json

import numpy
import pytest

import piecewise

# Python's keyword, and the tool's flag with its text, for each option both take (fit's default
# 'identity' is Python's alone).
FIT_FLAGS = {
    "default": lambda v: ["--default", v],
    "method": lambda v: ["--method", v],
    "outside": lambda v: ["--outside", v],
    "tolerance": lambda v: ["--tolerance", repr(v)],
    "extent": lambda v: ["--extent", ",".join(repr(float(e)) for e in v)],
    "margin": lambda v: ["--margin", repr(v)],
    "crs": lambda v: ["--crs", v],
    "image": lambda v: ["--image", v if isinstance(v, str) else "%dx%d" % tuple(v)],
}

FIT_CHOICES = [
    {},
    {"default": "poly2"},
    {"default": "poly3", "outside": "nearest-centroid"},
    {"outside": "nearest-centroid", "margin": 40.0},
    {"outside": "none"},
    {"method": "tps"},
    {"method": "tps", "tolerance": 0.5, "extent": (-10, -10, 300, 220)},
    {"method": "tps", "outside": "none"},
    {"method": "tps", "image": "640x480"},
    {"method": "tps", "image": (700, 420), "tolerance": 0.5},
    {"crs": "EPSG:3067"},
]


def _flags(table, choices):
    return [text for name, value in choices.items() for text in table[name](value)]


@pytest.mark.parametrize("choices", FIT_CHOICES, ids=repr)
def test_fit_and_from_control_points_make_the_tools_model(tool, data, tmp_path, sample_points, choices):
    theirs = tmp_path / "tool.pwm"
    tool("fit", data / "sample.gcps", "-o", theirs, *_flags(FIT_FLAGS, choices))
    from_file = piecewise.Model.from_control_points(data / "sample.gcps", **choices)
    assert from_file.to_bytes() == theirs.read_bytes()
    from_arrays = piecewise.Model.fit(*sample_points, **choices)
    assert from_arrays.to_bytes() == theirs.read_bytes()


@pytest.fixture(scope="module")
def gcp_raster(tmp_path_factory, data):
    """A GeoTIFF carrying the sample's control points as GCPs, in EPSG:3067."""
    gdal = pytest.importorskip("osgeo.gdal")
    path = tmp_path_factory.mktemp("gcps") / "scan.tif"
    rows = [line.split() for line in (data / "sample.gcps").read_text().splitlines()]
    points = [[float(v) for v in row] for row in rows if row and row[0][0].isdigit()]
    dataset = gdal.GetDriverByName("GTiff").Create(str(path), 256, 192, 1, gdal.GDT_Byte)
    srs = gdal.osr.SpatialReference()
    srs.ImportFromEPSG(3067)
    dataset.SetGCPs([gdal.GCP(X, Y, 0.0, x, y) for x, y, X, Y in points], srs.ExportToWkt())
    dataset = None
    return path


@pytest.mark.parametrize(
    "choices", [{}, {"outside": "nearest-side"}, {"method": "tps"}, {"crs": "EPSG:3067"}], ids=repr
)
def test_a_rasters_gcps_are_fitted_as_the_tool_fits_them(tool, tmp_path, gcp_raster, sample_points, choices):
    theirs = tmp_path / "tool.pwm"
    tool("fit", gcp_raster, "-o", theirs, *_flags(FIT_FLAGS, choices))
    model = piecewise.Model.from_control_points(gcp_raster, **choices)
    assert model.to_bytes() == theirs.read_bytes()
    assert "3067" in model.crs
    source, target = sample_points
    if choices.get("method") == "tps":  # within the spline's tolerance of the points
        numpy.testing.assert_allclose(model.transform(source), target, rtol=0, atol=0.1)
    else:
        assert numpy.array_equal(model.transform(source), target)


def test_a_raster_without_gcps_is_refused_by_name(tmp_path):
    gdal = pytest.importorskip("osgeo.gdal")
    path = tmp_path / "plain.tif"
    gdal.GetDriverByName("GTiff").Create(str(path), 4, 4, 1, gdal.GDT_Byte)
    with pytest.raises(piecewise.Error, match="plain.tif: the raster carries no GCPs"):
        piecewise.Model.from_control_points(path)


TIN_FLAGS = {
    "default": lambda v: ["--default", v],
    "outside": lambda v: ["--outside", v],
    "margin": lambda v: ["--margin", repr(v)],
}

TIN_CHOICES = [
    {},
    {"default": "affine"},
    {"default": "identity"},
    {"outside": "default"},
    {"outside": "none"},
    {"outside": "nearest-side"},
    {"outside": "nearest-centroid", "margin": 5000.0},
    {"default": "poly2", "outside": "nearest-centroid"},
]


@pytest.fixture(scope="module")
def tins(data, tmp_path_factory):
    """The Finnish triangulation as published (no fallback_strategy) and with one."""
    published = data / "tin" / "fi_nls_ykj_etrs35fin.json"
    text = json.loads(published.read_text())
    text["format_version"] = "1.1"
    text["fallback_strategy"] = "nearest_side"
    with_fallback = tmp_path_factory.mktemp("tin") / "fallback.json"
    with_fallback.write_text(json.dumps(text))
    return {"published": published, "fallback": with_fallback}


@pytest.mark.parametrize("which", ["published", "fallback"])
@pytest.mark.parametrize("choices", TIN_CHOICES, ids=repr)
def test_from_tin_makes_import_tins_model(tool, tmp_path, tins, which, choices):
    theirs = tmp_path / "tool.pwm"
    tool("import-tin", tins[which], "-o", theirs, *_flags(TIN_FLAGS, choices))
    assert piecewise.Model.from_tin(tins[which], **choices).to_bytes() == theirs.read_bytes()


def test_from_tin_without_choices_gives_no_image_outside_as_import_tin_does(tool, tmp_path, tins):
    outside = numpy.array([[0.0, 0.0], [1e7, 1e7]])
    theirs = tmp_path / "tool.pwm"
    tool("import-tin", tins["published"], "-o", theirs)
    there = tool("transform", "-m", theirs, stdin="0 0\n1e7 1e7\n").split()
    assert there == ["nan"] * 4
    assert numpy.isnan(piecewise.Model.from_tin(tins["published"]).transform(outside)).all()


@pytest.fixture(scope="module")
def model_file(tmp_path_factory, sample_model):
    path = tmp_path_factory.mktemp("model") / "sample.pwm"
    sample_model.save(path)
    return path


@pytest.mark.parametrize("output", ["out.png", "out.tif"])
def test_warp_without_options_writes_what_the_tool_writes(tool, data, tmp_path, sample_model, model_file, output):
    (tmp_path / "tool").mkdir()
    (tmp_path / "mine").mkdir()
    tool("warp", data / "sample.png", tmp_path / "tool" / output, "-m", model_file, "-q")
    piecewise.warp(data / "sample.png", tmp_path / "mine" / output, sample_model)
    theirs = sorted(p.name for p in (tmp_path / "tool").iterdir())
    assert sorted(p.name for p in (tmp_path / "mine").iterdir()) == theirs
    for name in theirs:
        assert (tmp_path / "mine" / name).read_bytes() == (tmp_path / "tool" / name).read_bytes(), name


@pytest.mark.parametrize("given", ["path", "text", "pathlike", "pair"])
def test_fit_takes_a_rasters_size_as_image_as_the_tool_does(tool, data, tmp_path, gcp_raster, sample_points, given):
    theirs = tmp_path / "tool.pwm"
    tool("fit", data / "sample.gcps", "-o", theirs, "--method", "tps", "--image", gcp_raster)
    image = {"path": str(gcp_raster), "text": "256x192", "pathlike": gcp_raster, "pair": (256, 192)}[given]
    from_file = piecewise.Model.from_control_points(data / "sample.gcps", method="tps", image=image)
    assert from_file.to_bytes() == theirs.read_bytes()
    assert piecewise.Model.fit(*sample_points, method="tps", image=image).to_bytes() == theirs.read_bytes()


@pytest.mark.parametrize(
    "image, error, message",
    [
        ("256by192", piecewise.ArgumentError, "^image: '256by192' is no raster and not COLSxROWS"),
        ("0x192", piecewise.ArgumentError, "^image: '0x192' is no raster"),
        ((256, 0), piecewise.ArgumentError, r"^image: \(256, 0\); give \(cols, rows\)"),
        ((256.5, 192), piecewise.ArgumentError, r"^image: \(256.5, 192\); give \(cols, rows\)"),
        ((True, 192), piecewise.ArgumentError, r"^image: \(True, 192\)"),
        (256, piecewise.ArgumentError, "^image: expected a raster path, 'COLSxROWS' or \\(cols, rows\\), got 256"),
    ],
    ids=repr,
)
def test_a_bad_image_is_refused_by_name(sample_points, image, error, message):
    with pytest.raises(error, match=message):
        piecewise.Model.fit(*sample_points, method="tps", image=image)


def test_an_image_path_that_is_no_raster_is_a_file_error(sample_points, tmp_path):
    missing = tmp_path / "missing.tif"
    with pytest.raises(piecewise.FileError):
        piecewise.Model.fit(*sample_points, method="tps", image=missing)
