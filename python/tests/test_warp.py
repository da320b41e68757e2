"""Images rectified through a model, from arrays and from files."""

import errno
import inspect
import os
import pathlib
import pty
import subprocess
import sys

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
         {"size": (90, 70), "resampling": "near", "creation_options": {"COMPRESS": "DEFLATE"}}),
        ("out.tif", ["-of", "GTiff", "-ot", "UInt16", "-dstalpha", "-et", "0.125"],
         {"format": "GTiff", "dtype": "UInt16", "dst_alpha": True, "error_threshold": 0.125}),
        ("out.tif", ["--te", "500000", "6699200", "501100", "6700100", "--tr", "10", "10", "--dstnodata", "7"],
         {"bounds": (500000, 6699200, 501100, 6700100), "resolution": 10, "dst_nodata": 7}),
        ("out.tif", ["-a_srs", "EPSG:3067", "--wm", "32", "--srcnodata", "None", "-r", "cubic"],
         {"model_crs": "EPSG:3067", "working_memory": 32, "src_nodata": "none", "resampling": "cubic"}),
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
        summary = piecewise.warp(data / "sample.png", tmp_path / "grid.envi", sample_model, format="ENVI", size=(32, 24))
    finally:
        sample_model.crs = None
    assert summary.side_files == [str(tmp_path / "grid.hdr")]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["grid.envi", "grid.hdr"]
    assert "TM35FIN" in (tmp_path / "grid.hdr").read_text()


def test_options_reach_gdal(data, tmp_path, sample_model):
    sized = piecewise.warp(data / "sample.png", tmp_path / "sized.png", sample_model, size=(64, 48))
    assert (sized.width, sized.height) == (64, 48)
    near = piecewise.warp(data / "sample.png", tmp_path / "near.tif", sample_model, size=(64, 48), resampling="near")
    bilinear = piecewise.warp(data / "sample.png", tmp_path / "bilinear.tif", sample_model, size=(64, 48))
    assert (near.width, near.height, near.bands, near.data_type) == (64, 48, bilinear.bands, "Byte")
    assert (tmp_path / "near.tif").read_bytes() != (tmp_path / "bilinear.tif").read_bytes()
    alpha = piecewise.warp(data / "sample.png", tmp_path / "alpha.tif", sample_model, size=(64, 48), dst_alpha=True,
                           dtype="UInt16")
    assert (alpha.bands, alpha.data_type) == (near.bands + 1, "UInt16")


def test_extent_and_resolution_give_the_geotransform(data, tmp_path, sample_model):
    probe = piecewise.warp(data / "sample.png", tmp_path / "probe.tif", sample_model)
    x0, _, _, y0, _, _ = probe.geotransform
    xmin, ymax = round(x0), round(y0)
    xmax, ymin = xmin + 40 * 2.5, ymax - 30 * 2.5
    summary = piecewise.warp(data / "sample.png", tmp_path / "out.tif", sample_model, format="GTiff",
                             bounds=(xmin, ymin, xmax, ymax), resolution=(2.5, 2.5))
    assert (summary.width, summary.height) == (40, 30)
    assert summary.geotransform == pytest.approx((xmin, 2.5, 0, ymax, 0, -2.5))
    if gdal is not None:
        dataset = gdal.Open(str(tmp_path / "out.tif"))
        assert dataset.GetGeoTransform() == pytest.approx(summary.geotransform)
        assert (dataset.RasterXSize, dataset.RasterYSize) == (40, 30)


def test_warp_array_resamples_with_the_kernel_it_is_given(scale_model):
    rows, cols = numpy.mgrid[0:60, 0:80]
    image = ((rows * 7 + cols * cols) % 97).astype(numpy.float32)  # not linear: kernels differ
    results = {}
    for kernel in ("near", "cubic"):
        results[kernel], _ = piecewise.warp_array(image, scale_model, threads=1, resampling=kernel, resolution=1.5)
        expected, _ = piecewise._warp_array(image, scale_model, 0, 0, 1, False, resampling=kernel,
                                            resolution=(1.5, 1.5))
        assert numpy.array_equal(results[kernel], expected)
    assert not numpy.array_equal(results["near"], results["cubic"])


@pytest.mark.parametrize(
    "options, error, message",
    [
        ({"resampling": "sinc"}, piecewise.ArgumentError, "resampling: 'sinc' is not one of near"),
        ({"format": "NoSuchDriver"}, piecewise.Error, "NoSuchDriver"),
        ({"dtype": "Float128"}, piecewise.Error, "Float128"),
        ({"size": (0, 10)}, piecewise.ArgumentError, "size: 0x10"),
        ({"size": 10}, piecewise.ArgumentError, r"size: expected \(width, height\)"),
        ({"threads": -1}, piecewise.ArgumentError, "threads: -1"),
        ({"working_memory": 0}, piecewise.ArgumentError, "working_memory: 0"),
        ({"src_nodata": "x"}, piecewise.ArgumentError, "src_nodata: 'x'"),
        ({"dst_nodata": [1, "x"]}, piecewise.ArgumentError, "dst_nodata"),
        ({"bounds": (1, 2, 3)}, piecewise.ArgumentError, "bounds: expected 4 numbers, got 3"),
        ({"bounds": (3, 2, 1, 4)}, piecewise.ArgumentError, "xmin below xmax"),
        ({"resolution": (1, -1)}, piecewise.ArgumentError, "resolution"),
        ({"target_aligned": True}, piecewise.ArgumentError, "target_aligned: needs resolution"),
        ({"error_threshold": -1}, piecewise.ArgumentError, "error_threshold"),
        ({"dst_crs": "EPSG:999999"}, piecewise.CrsError, "dst_crs EPSG:999999: not a CRS GDAL knows"),
        ({"dst_crs": 3067}, piecewise.ArgumentError, "dst_crs: expected a CRS"),
        ({"sizes": (1, 2)}, TypeError, "sizes"),
        ({"r": "near"}, TypeError, "'r'"),  # the tool's spellings stay in the tool
        ({"ts": (4, 4)}, TypeError, "'ts'"),
    ],
)
def test_bad_warp_options_are_refused_and_nothing_is_written(data, tmp_path, sample_model, options, error, message):
    with pytest.raises(error, match=message):
        piecewise.warp(data / "sample.png", tmp_path / "out.tif", sample_model, **options)
    assert list(tmp_path.iterdir()) == []


def test_a_missing_file_is_named_and_nothing_is_written(tmp_path, sample_model):
    with pytest.raises(piecewise.FileError, match="missing.png: cannot open") as raised:
        piecewise.warp(tmp_path / "missing.png", tmp_path / "out.png", sample_model)
    assert isinstance(raised.value, OSError) and raised.value.errno == errno.ENOENT
    assert list(tmp_path.iterdir()) == []


@pytest.mark.skipif(gdal is None, reason="needs GDAL's Python bindings to read the image")
@pytest.mark.parametrize("resampling", ["near", "bilinear", "cubic", "lanczos"])
def test_an_array_warps_as_its_file_does(data, tmp_path, sample_model, resampling):
    dataset = gdal.Open(str(data / "sample.png"))
    image = numpy.ascontiguousarray(dataset.ReadAsArray().transpose(1, 2, 0))
    dataset = None
    summary = piecewise.warp(data / "sample.png", tmp_path / "out.tif", sample_model, resampling=resampling, threads=2)
    warped, geotransform = piecewise._warp_array(image, sample_model, threads=2, resampling=resampling)
    assert geotransform == summary.geotransform
    written = gdal.Open(str(tmp_path / "out.tif")).ReadAsArray().transpose(1, 2, 0)
    assert warped.shape == written.shape
    assert numpy.array_equal(warped, written)


@pytest.mark.skipif(gdal is None, reason="needs GDAL's Python bindings to read the CRS back")
def test_a_png_gets_the_models_crs_beside_it(data, tmp_path, sample_model):
    sample_model.crs = "EPSG:3067"
    try:
        summary = piecewise.warp(data / "sample.png", tmp_path / "map.png", sample_model, size=(32, 24))
    finally:
        sample_model.crs = None
    assert summary.side_files == [str(tmp_path / "map.png.aux.xml")]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["map.pgw", "map.png", "map.png.aux.xml"]
    assert "TM35FIN" in gdal.Open(str(tmp_path / "map.png")).GetProjection()


def test_warp_shows_its_keywords_and_the_tools_defaults():
    parameters = inspect.signature(piecewise.warp).parameters
    for name in ("resampling", "resolution", "bounds", "size", "dst_nodata", "dst_crs", "progress", "threads"):
        assert parameters[name].kind is inspect.Parameter.KEYWORD_ONLY, name
    assert parameters["threads"].default == 0  # the tool's: one per core
    assert parameters["resampling"].default == "bilinear"
    assert inspect.signature(piecewise.warp_array).parameters["threads"].default == 0


def test_a_crs_object_is_taken_by_its_wkt(data, tmp_path, sample_model):
    class Wkt:
        def to_wkt(self):
            return 'GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]]'

    summary = piecewise.warp(data / "sample.png", tmp_path / "out.tif", sample_model, model_crs=Wkt(), size=(8, 8))
    assert (summary.width, summary.height) == (8, 8)


def test_progress_shows_the_tools_bar_on_a_terminal(data, tmp_path):
    script = (
        "import piecewise, sys\n"
        "model = piecewise.Model.from_control_points(sys.argv[1])\n"
        "piecewise.warp(sys.argv[2], sys.argv[3], model, progress=sys.argv[4] == 'on')\n"
    )
    package = str(pathlib.Path(piecewise.__file__).resolve().parents[1])
    shown = {}
    for progress in ("on", "off"):
        leader, follower = pty.openpty()
        done = subprocess.run(
            [sys.executable, "-c", script, str(data / "sample.gcps"), str(data / "sample.png"),
             str(tmp_path / ("%s.tif" % progress)), progress],
            stderr=follower, env=dict(os.environ, PYTHONPATH=package), timeout=120)
        os.close(follower)
        assert done.returncode == 0
        text = b""
        try:
            while chunk := os.read(leader, 4096):
                text += chunk
        except OSError:  # the terminal is gone once the child has exited and its output read
            pass
        os.close(leader)
        shown[progress] = text.decode(errors="replace")
    assert "warp" in shown["on"] and "100" in shown["on"]
    assert shown["off"] == ""


def test_progress_callable_sees_a_rising_fraction_and_can_cancel(data, tmp_path, sample_model):
    seen = []

    def record(fraction):
        seen.append(fraction)
        return True

    piecewise.warp(data / "sample.png", tmp_path / "out.tif", sample_model, size=(64, 48), progress=record)
    assert seen and seen == sorted(seen) and seen[-1] == 1.0

    with pytest.raises(piecewise.Error, match="warp cancelled"):
        piecewise.warp(data / "sample.png", tmp_path / "stopped.tif", sample_model, size=(64, 48),
                       progress=lambda fraction: False)
    assert not (tmp_path / "stopped.tif").exists()

    def fail(fraction):
        raise RuntimeError("stop here")

    with pytest.raises(piecewise.Error, match="progress: RuntimeError: stop here"):
        piecewise.warp(data / "sample.png", tmp_path / "raised.tif", sample_model, size=(64, 48), progress=fail)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.tif"]


# warp_array's keywords and the binding's, each case checked against the binding's own result:
# (public keywords, the binding's keywords, whether the samples or their grid show the choice).
ARRAY_KEYWORDS = [
    ({"resampling": "near"}, {"resampling": "near"}, False),  # on this grid every kernel samples centres
    ({"src_nodata": -1, "dst_nodata": -9999}, {"src_nodata": "-1.0", "dst_nodata": "-9999.0"}, True),
    ({"src_nodata": "none", "dst_nodata": [5]}, {"src_nodata": "None", "dst_nodata": "5.0"}, False),
    ({"dtype": "Int16"}, {"dst_type": "Int16"}, True),
    ({"dtype": numpy.float64}, {"dst_type": "Float64"}, True),
    ({"dtype": "uint16"}, {"dst_type": "UInt16"}, True),
    ({"resolution": 4}, {"resolution": (4.0, 4.0)}, True),
    ({"resolution": (4, 3)}, {"resolution": (4.0, 3.0)}, True),
    ({"bounds": (1020, 400, 1140, 480)}, {"bounds": (1020.0, 400.0, 1140.0, 480.0)}, True),
    ({"error_threshold": 0}, {"error_threshold": 0.0}, False),
    ({"model_crs": "EPSG:3067"}, {"a_srs": "EPSG:3067"}, False),
    ({"model_crs": "EPSG:3067", "dst_crs": "EPSG:3857"}, {"a_srs": "EPSG:3067", "dst_crs": "EPSG:3857"}, True),
]


@pytest.mark.parametrize("public, binding, shows", ARRAY_KEYWORDS, ids=repr)
def test_warp_array_passes_its_keywords_on(scale_model, public, binding, shows):
    image = _gradient(1, numpy.float32)
    image[:, :10] = -1
    warped, geotransform = piecewise.warp_array(image, scale_model, threads=1, **public)
    expected, expected_geotransform = piecewise._warp_array(image, scale_model, 0, 0, 1, False, **binding)
    assert geotransform == expected_geotransform
    assert warped.dtype == expected.dtype
    assert numpy.array_equal(warped, expected)
    # A choice that shows in the output is not dropped on the way.
    plain, plain_geotransform = piecewise.warp_array(image, scale_model, threads=1)
    assert not shows or geotransform != plain_geotransform or warped.dtype != plain.dtype or not numpy.array_equal(warped, plain)


def test_warp_array_resamples_with_the_kernel_it_is_given(scale_model):
    rows, cols = numpy.mgrid[0:60, 0:80]
    image = ((rows * 7 + cols * cols) % 97).astype(numpy.float32)  # not linear: kernels differ
    results = {}
    for kernel in ("near", "cubic"):
        results[kernel], _ = piecewise.warp_array(image, scale_model, threads=1, resampling=kernel, resolution=1.5)
        expected, _ = piecewise._warp_array(image, scale_model, 0, 0, 1, False, resampling=kernel,
                                            resolution=(1.5, 1.5))
        assert numpy.array_equal(results[kernel], expected)
    assert not numpy.array_equal(results["near"], results["cubic"])


@pytest.mark.parametrize(
    "options, error, message",
    [
        ({"resampling": "sinc"}, piecewise.ArgumentError, "^resampling: 'sinc' is not one of near, bilinear"),
        ({"resolution": 0}, piecewise.ArgumentError, "^resolution: .* both must be above 0"),
        ({"resolution": (1, 2, 3)}, piecewise.ArgumentError, "^resolution: expected 2 numbers, got 3"),
        ({"bounds": (10, 0, 0, 10)}, piecewise.ArgumentError, "^bounds: .* xmin below xmax"),
        ({"src_nodata": "zero"}, piecewise.ArgumentError, "^src_nodata: 'zero' is not a number"),
        ({"dst_nodata": ["a"]}, piecewise.ArgumentError, "^dst_nodata: "),
        ({"error_threshold": -1}, piecewise.ArgumentError, "^error_threshold: -1; give input pixels"),
        ({"threads": True}, piecewise.ArgumentError, "^threads: True is not a count"),
        ({"dtype": numpy.float16}, piecewise.ArgumentError, "^dtype: .* neither a GDAL data type name"),
        ({"dtype": "Float16"}, piecewise.ArgumentError, "^dtype: 'Float16' is neither"),
        ({"dtype": "CInt16"}, piecewise.ArgumentError, "^dtype: 'CInt16' is neither"),
        ({"dst_crs": 3067}, piecewise.ArgumentError, "^dst_crs: expected a CRS definition"),
        ({"model_crs": "no such crs"}, piecewise.CrsError, "model_crs"),
    ],
    ids=repr,
)
def test_warp_array_checks_its_keywords_as_warp_does(scale_model, options, error, message):
    with pytest.raises(error, match=message):
        piecewise.warp_array(_gradient(1, numpy.uint8), scale_model, **options)


def test_warp_array_shows_its_keywords():
    parameters = inspect.signature(piecewise.warp_array).parameters
    keywords = ("resampling", "src_nodata", "dst_nodata", "dtype", "resolution", "bounds", "error_threshold",
                "dst_crs", "model_crs")
    for name in keywords:
        assert parameters[name].kind is inspect.Parameter.KEYWORD_ONLY, name
        assert ("\n    %s" % name) in piecewise.warp_array.__doc__ or (" %s" % name) in piecewise.warp_array.__doc__
    assert parameters["resampling"].default == "bilinear"
    assert "not GDAL's warper" not in piecewise.warp_array.__doc__
