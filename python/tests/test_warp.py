"""Images rectified through a model, from arrays and from files."""

import numpy
import pytest

import piecewise

# Image to map: 2 map units a pixel, y turned over, as georeferenced scans are.
IMAGE_CORNERS = numpy.array([[0.0, 0.0], [80.0, 0.0], [0.0, 60.0], [80.0, 60.0], [40.0, 30.0]])
MAP_CORNERS = numpy.array([[1000.0, 500.0], [1160.0, 500.0], [1000.0, 380.0], [1160.0, 380.0], [1080.0, 440.0]])


@pytest.fixture(scope="module")
def scale_model():
    return piecewise.Model.fit(IMAGE_CORNERS, MAP_CORNERS)


def _gradient(channels, dtype):
    rows, cols = numpy.mgrid[0:60, 0:80]
    layers = [cols * 3 + c for c in range(channels)]
    image = numpy.stack(layers, axis=-1).astype(dtype)
    return image[:, :, 0] if channels == 1 else image


@pytest.mark.parametrize(
    "channels, dtype",
    [(1, numpy.uint8), (3, numpy.uint8), (4, numpy.uint16), (2, numpy.int16), (5, numpy.float32), (1, numpy.float64)],
)
def test_array_is_resampled_where_the_model_puts_it(scale_model, channels, dtype):
    image = _gradient(channels, dtype)
    warped, geotransform = piecewise.warp_array(image, scale_model, width=40, height=30)
    assert warped.dtype == dtype
    assert warped.shape == ((30, 40) if channels == 1 else (30, 40, channels))
    x0, xres, b, y0, d, yres = geotransform  # GDAL's: the top-left corner of pixel (0, 0) at (x0, y0)
    assert (x0, y0) == pytest.approx((1000, 500)) and xres > 0 and yres < 0 and b == 0 and d == 0
    inverse = scale_model.inverse()
    for col, row in [(5, 5), (20, 15), (33, 22)]:
        centre = [[x0 + (col + 0.5) * xres, y0 + (row + 0.5) * yres]]
        x, _ = inverse.transform(centre)[0]
        expected = (x - 0.5) * 3
        value = warped[row, col] if channels == 1 else warped[row, col, 0]
        assert abs(float(value) - expected) <= 1


def test_the_default_grid_has_square_pixels():
    # 2 map units a column but 1 a row: the output's pixels are square all the same, as a file's are.
    stretched = piecewise.Model.fit(IMAGE_CORNERS, MAP_CORNERS * [1.0, 0.5])
    warped, (x0, xres, _, y0, _, yres) = piecewise.warp_array(_gradient(1, numpy.uint8), stretched)
    assert xres == pytest.approx(-yres, rel=1e-12)
    assert warped.shape[1] * xres == pytest.approx(160, rel=0.02)
    assert warped.shape[0] * -yres == pytest.approx(60, rel=0.02)


def test_alpha_is_added_on_request(scale_model):
    warped, _ = piecewise.warp_array(_gradient(3, numpy.uint8), scale_model, width=40, height=30, dst_alpha=True)
    assert warped.shape == (30, 40, 4)
    assert warped[15, 20, 3] == 255


@pytest.mark.parametrize("resampling", ["near", "bilinear", "cubic", "cubicspline", "lanczos", "average", "mode"])
def test_every_kernel_and_nodata_reach_the_array_warp(scale_model, resampling):
    image = _gradient(1, numpy.float32)
    image[:, :10] = -1
    warped, _ = piecewise._warp_array(image, scale_model, 40, 30, 1, False, resampling=resampling,
                                      src_nodata="-1", dst_nodata="-9999")
    assert warped.dtype == numpy.float32
    assert (warped[:, :4] == -9999).all()  # the nodata columns stay nodata
    assert (warped[:, 8:] != -9999).all()
    other = "near" if resampling != "near" else "bilinear"
    different, _ = piecewise._warp_array(image, scale_model, 40, 30, 1, False, resampling=other,
                                         src_nodata="-1", dst_nodata="-9999")
    assert not numpy.array_equal(warped, different)


@pytest.mark.parametrize(
    "image, options, message",
    [
        (numpy.zeros((4, 4), numpy.float16), {}, "float16 has no GDAL data type"),
        (numpy.zeros((4, 4), ">u2"), {}, "byte order"),
        (numpy.zeros((4, 4, 0), numpy.uint8), {}, "each must be at least 1"),
        (numpy.zeros(4, numpy.uint8), {}, r"\(rows, cols\)"),
        (numpy.zeros((4, 4), numpy.uint8), {"width": 10}, "give both"),
        (numpy.zeros((4, 4), numpy.uint8), {"threads": -1}, "threads"),
    ],
)
def test_bad_images_and_options_are_refused(scale_model, image, options, message):
    with pytest.raises(piecewise.Error, match=message):
        piecewise.warp_array(image, scale_model, **options)


def test_a_bad_array_warp_option_names_the_option(scale_model):
    with pytest.raises(piecewise.Error, match="^the resampling kernel sinc: not one of near, bilinear"):
        piecewise._warp_array(_gradient(1, numpy.uint8), scale_model, resampling="sinc")


try:
    from osgeo import gdal
except ImportError:  # the summary is read back instead
    gdal = None


@pytest.fixture(scope="module")
def model_file(tmp_path_factory, sample_model):
    path = tmp_path_factory.mktemp("model") / "sample.pwm"
    sample_model.save(path)
    return path


@pytest.mark.parametrize(
    "output, tool_options, options",
    [
        ("out.png", [], {}),
        ("out.tif", ["-ts", "90", "70", "-r", "near", "-co", "COMPRESS=DEFLATE"],
         {"ts": (90, 70), "r": "near", "co": ["COMPRESS=DEFLATE"]}),
        ("out.tif", ["-of", "GTiff", "-ot", "UInt16", "-dstalpha", "-et", "0.125"],
         {"format": "GTiff", "ot": "UInt16", "dst_alpha": True, "et": 0.125}),
    ],
)
def test_files_warp_as_the_tool_warps_them(tool, data, tmp_path, sample_model, model_file, output, tool_options, options):
    (tmp_path / "tool").mkdir()
    (tmp_path / "mine").mkdir()
    tool("warp", data / "sample.png", tmp_path / "tool" / output, "-m", model_file, "--threads", "1", "-q", *tool_options)
    summary = piecewise.warp(data / "sample.png", tmp_path / "mine" / output, sample_model, threads=2, **options)
    theirs = sorted(p.name for p in (tmp_path / "tool").iterdir())
    assert sorted(p.name for p in (tmp_path / "mine").iterdir()) == theirs
    for name in theirs:
        assert (tmp_path / "mine" / name).read_bytes() == (tmp_path / "tool" / name).read_bytes(), name
    if output.endswith(".png"):
        assert summary.driver == "PNG" and summary.world_file == str(tmp_path / "mine" / "out.pgw")
        x0, a, b, y0, d, e = summary.geotransform  # the world file places pixel centres
        world = [float(v) for v in (tmp_path / "mine" / "out.pgw").read_text().split()]
        assert world == pytest.approx([a, d, b, e, x0 + a / 2 + b / 2, y0 + d / 2 + e / 2], rel=1e-9)
    else:
        assert summary.driver == "GTiff" and summary.world_file is None


def test_side_files_and_the_models_crs_come_with_the_output(data, tmp_path, sample_model):
    sample_model.crs = "EPSG:3067"
    try:
        summary = piecewise.warp(data / "sample.png", tmp_path / "grid.envi", sample_model, of="ENVI", ts=(32, 24))
    finally:
        sample_model.crs = None
    assert summary.side_files == [str(tmp_path / "grid.hdr")]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["grid.envi", "grid.hdr"]
    assert "TM35FIN" in (tmp_path / "grid.hdr").read_text()


def test_options_reach_gdal(data, tmp_path, sample_model):
    sized = piecewise.warp(data / "sample.png", tmp_path / "sized.png", sample_model, width=64, height=48)
    assert (sized.width, sized.height) == (64, 48)
    near = piecewise.warp(data / "sample.png", tmp_path / "near.tif", sample_model, ts=(64, 48), r="near")
    bilinear = piecewise.warp(data / "sample.png", tmp_path / "bilinear.tif", sample_model, ts=(64, 48), resampling="bilinear")
    assert (near.width, near.height, near.bands, near.data_type) == (64, 48, bilinear.bands, "Byte")
    assert (tmp_path / "near.tif").read_bytes() != (tmp_path / "bilinear.tif").read_bytes()
    alpha = piecewise.warp(data / "sample.png", tmp_path / "alpha.tif", sample_model, ts=(64, 48), dstalpha=True, ot="UInt16")
    assert (alpha.bands, alpha.data_type) == (near.bands + 1, "UInt16")


def test_extent_and_resolution_give_the_geotransform(data, tmp_path, sample_model):
    probe = piecewise.warp(data / "sample.png", tmp_path / "probe.tif", sample_model)
    x0, _, _, y0, _, _ = probe.geotransform
    xmin, ymax = round(x0), round(y0)
    xmax, ymin = xmin + 40 * 2.5, ymax - 30 * 2.5
    summary = piecewise.warp(data / "sample.png", tmp_path / "out.tif", sample_model, of="GTiff",
                             te=(xmin, ymin, xmax, ymax), tr=(2.5, 2.5))
    assert (summary.width, summary.height) == (40, 30)
    assert summary.geotransform == pytest.approx((xmin, 2.5, 0, ymax, 0, -2.5))
    if gdal is not None:
        dataset = gdal.Open(str(tmp_path / "out.tif"))
        assert dataset.GetGeoTransform() == pytest.approx(summary.geotransform)
        assert (dataset.RasterXSize, dataset.RasterYSize) == (40, 30)


@pytest.mark.parametrize(
    "options, error, message",
    [
        ({"r": "sinc"}, piecewise.Error, "sinc"),
        ({"of": "NoSuchDriver"}, piecewise.Error, "NoSuchDriver"),
        ({"ot": "Float128"}, piecewise.Error, "Float128"),
        ({"ts": (0, 10)}, piecewise.Error, "ts"),
        ({"width": 10}, piecewise.Error, "give both"),
        ({"threads": -1}, piecewise.Error, "threads"),
        ({"wm": 0}, piecewise.Error, "wm"),
        ({"srcnodata": "x"}, piecewise.Error, "^the input nodata x: not a number"),
        ({"te": (3, 2, 1, 4)}, piecewise.Error, "^the output extent: xmin must be below xmax"),
        ({"sizes": (1, 2)}, TypeError, "sizes"),
        ({"r": "near", "resampling": "cubic"}, TypeError, "twice"),
        ({"ts": (4, 4), "width": 4, "height": 4}, TypeError, "not both"),
        ({"te": (1, 2, 3)}, TypeError, ""),
    ],
)
def test_bad_warp_options_are_refused_and_nothing_is_written(data, tmp_path, sample_model, options, error, message):
    with pytest.raises(error, match=message):
        piecewise.warp(data / "sample.png", tmp_path / "out.tif", sample_model, **options)
    assert list(tmp_path.iterdir()) == []


def test_a_missing_file_is_named_and_nothing_is_written(tmp_path, sample_model):
    with pytest.raises(piecewise.Error, match="missing.png"):
        piecewise.warp(tmp_path / "missing.png", tmp_path / "out.png", sample_model)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.skipif(gdal is None, reason="needs GDAL's Python bindings to read the image")
@pytest.mark.parametrize("resampling", ["near", "bilinear", "cubic", "lanczos"])
def test_an_array_warps_as_its_file_does(data, tmp_path, sample_model, resampling):
    dataset = gdal.Open(str(data / "sample.png"))
    image = numpy.ascontiguousarray(dataset.ReadAsArray().transpose(1, 2, 0))
    dataset = None
    summary = piecewise.warp(data / "sample.png", tmp_path / "out.tif", sample_model, r=resampling, threads=2)
    warped, geotransform = piecewise._warp_array(image, sample_model, threads=2, resampling=resampling)
    assert geotransform == summary.geotransform
    written = gdal.Open(str(tmp_path / "out.tif")).ReadAsArray().transpose(1, 2, 0)
    assert warped.shape == written.shape
    assert numpy.array_equal(warped, written)


@pytest.mark.skipif(gdal is None, reason="needs GDAL's Python bindings to read the CRS back")
def test_a_png_gets_the_models_crs_beside_it(data, tmp_path, sample_model):
    sample_model.crs = "EPSG:3067"
    try:
        summary = piecewise.warp(data / "sample.png", tmp_path / "map.png", sample_model, ts=(32, 24))
    finally:
        sample_model.crs = None
    assert summary.side_files == [str(tmp_path / "map.png.aux.xml")]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["map.pgw", "map.png", "map.png.aux.xml"]
    assert "TM35FIN" in gdal.Open(str(tmp_path / "map.png")).GetProjection()
