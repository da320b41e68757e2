"""Warps into another CRS than the model's: the model's output reprojected, as gdalwarp's -t_srs."""

import shutil
import subprocess

import numpy
import pytest

import piecewise

# 500 m pixels in ETRS89 / TM35FIN, turned and bent: over 60 km the meridians converge enough
# that a relabelled output would be hundreds of kilometres off, and an affine one pixels off.
SOURCE = numpy.array([[0.0, 0.0], [120.0, 0.0], [0.0, 90.0], [120.0, 90.0], [60.0, 45.0]])
TARGET = numpy.array(
    [[300000.0, 7000000.0], [360000.0, 7006000.0], [294000.0, 6955000.0], [355000.0, 6959000.0], [327500.0, 6981000.0]]
)
MARKERS = [(10, 10, 50), (100, 15, 100), (60, 45, 150), (15, 80, 200), (110, 84, 250)]
INPUT_PIXEL = (0.0095, 0.0045)  # an input pixel here, in degrees of longitude and latitude


def _model(crs):
    model = piecewise.Model.fit(SOURCE, TARGET)
    model.crs = crs
    return model


def _marked():
    image = numpy.full((90, 120), 10, dtype=numpy.uint8)
    for col, row, value in MARKERS:
        image[row, col] = value
    return image


def _lon_lat(model, positions):
    """The model, then PROJ's cs2cs from EPSG:3067 to EPSG:4326 (latitude first)."""
    if shutil.which("cs2cs") is None:
        pytest.skip("needs PROJ's cs2cs")
    mapped = model.transform(numpy.array(positions, dtype=float))
    text = "".join("%.17g %.17g\n" % (x, y) for x, y in mapped)
    done = subprocess.run(
        ["cs2cs", "-f", "%.12f", "EPSG:3067", "EPSG:4326"], input=text, capture_output=True, text=True, check=True
    )
    lat_lon = numpy.array([[float(v) for v in line.split()[:2]] for line in done.stdout.splitlines()])
    return lat_lon[:, ::-1]


@pytest.mark.parametrize("threshold, tolerance", [(0.0, 0.1), (0.125, 0.225)])
def test_array_warp_reprojects_the_markers_where_proj_puts_them(threshold, tolerance):
    model = _model("EPSG:3067")
    warped, (x0, xres, b, y0, d, yres) = piecewise._warp_array(
        _marked(), model, dst_crs="EPSG:4326", resampling="near", resolution=(0.0019, 0.0009), error_threshold=threshold
    )
    assert b == 0 and d == 0 and 22 < x0 < 24 and 62 < y0 < 64
    expected = _lon_lat(model, [(col + 0.5, row + 0.5) for col, row, _ in MARKERS])
    for (col, row, value), (lon, lat) in zip(MARKERS, expected):
        rows, cols = numpy.nonzero(warped == value)
        assert 12 <= len(rows) <= 40, value
        assert x0 + (cols.mean() + 0.5) * xres == pytest.approx(lon, abs=tolerance * INPUT_PIXEL[0])
        assert y0 + (rows.mean() + 0.5) * yres == pytest.approx(lat, abs=tolerance * INPUT_PIXEL[1])


def test_file_warp_reprojects_into_dst_crs_and_chooses_the_grid_in_the_target(tmp_path):
    model = _model("EPSG:3067")
    image = tmp_path / "in.png"
    # The file's grid is the array's: both run on the same warper.
    _, array_grid = piecewise._warp_array(_marked(), model, dst_crs="EPSG:4326")
    shutil.copy(_png(tmp_path), image)
    by_crs = piecewise.warp(image, tmp_path / "a.tif", model, dst_crs="EPSG:4326")
    # A model without a CRS, named by model_crs, warps as one that carries it.
    by_named = piecewise.warp(image, tmp_path / "b.tif", _model(None), model_crs="EPSG:3067", dst_crs="EPSG:4326")
    assert by_crs.geotransform == by_named.geotransform == array_grid
    assert (tmp_path / "a.tif").read_bytes() == (tmp_path / "b.tif").read_bytes()
    # gdalwarp's pixel: the image's diagonal over its diagonal in pixels, in the target CRS.
    (lon0, lat0), (lon1, lat1) = _lon_lat(model, [(0, 0), (120, 90)])
    pixel = numpy.hypot(lon1 - lon0, lat1 - lat0) / numpy.hypot(120, 90)
    assert by_crs.geotransform[1] == pytest.approx(pixel, rel=1e-6)
    assert by_crs.geotransform[5] == pytest.approx(-pixel, rel=1e-6)


def _png(tmp_path):
    """The marked image as a PNG, by GDAL's gdal_translate from raw samples."""
    path = tmp_path / "marked.png"
    if shutil.which("gdal_translate") is None:
        pytest.skip("needs GDAL's gdal_translate")
    raw = tmp_path / "marked.raw"
    raw.write_bytes(_marked().tobytes())
    (tmp_path / "marked.hdr").write_text(
        "ENVI\nsamples = 120\nlines = 90\nbands = 1\nheader offset = 0\ndata type = 1\ninterleave = bsq\n"
        "byte order = 0\n"
    )
    subprocess.run(["gdal_translate", "-q", "-of", "PNG", str(raw), str(path)], check=True, capture_output=True)
    return path


def test_a_target_naming_the_models_crs_reprojects_nothing():
    model = _model("EPSG:3067")
    plain, plain_grid = piecewise._warp_array(_marked(), model)
    same, same_grid = piecewise._warp_array(_marked(), model, dst_crs="EPSG:3067")
    assert same_grid == plain_grid
    assert numpy.array_equal(same, plain)


def test_a_srs_names_the_crs_of_a_model_without_one():
    named, named_grid = piecewise._warp_array(_marked(), _model(None), a_srs="EPSG:3067", dst_crs="EPSG:4326")
    carried, carried_grid = piecewise._warp_array(_marked(), _model("EPSG:3067"), dst_crs="EPSG:4326")
    assert named_grid == carried_grid
    assert numpy.array_equal(named, carried)


@pytest.mark.parametrize(
    "crs, options, message",
    [
        (None, {"dst_crs": "EPSG:4326"}, "the model has no CRS to reproject from; assign the model's CRS too"),
        ("EPSG:3067", {"a_srs": "EPSG:3067"}, "an assigned CRS only names the CRS of a model without one"),
        (None, {"a_srs": "nonsense"}, "not a CRS GDAL knows"),
    ],
)
def test_crs_errors_say_what_to_give(crs, options, message):
    with pytest.raises(piecewise.Error, match=message.replace("(", r"\(")):
        piecewise._warp_array(_marked(), _model(crs), **options)
