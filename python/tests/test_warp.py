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


@pytest.mark.parametrize("channels, dtype", [(1, numpy.uint8), (3, numpy.uint8), (4, numpy.uint16)])
def test_array_is_resampled_where_the_model_puts_it(scale_model, channels, dtype):
    image = _gradient(channels, dtype)
    warped, affine = piecewise.warp_array(image, scale_model, width=40, height=30)
    assert warped.dtype == dtype
    assert warped.shape == ((30, 40) if channels == 1 else (30, 40, channels))
    a0, a1, a2, a3, a4, a5 = affine
    assert a0 > 0 and a4 < 0 and a1 == 0 and a3 == 0
    inverse = scale_model.inverse()
    for col, row in [(5, 5), (20, 15), (33, 22)]:
        centre = [[a0 * col + a1 * row + a2, a3 * col + a4 * row + a5]]
        x, _ = inverse.transform(centre)[0]
        expected = (x - 0.5) * 3
        value = warped[row, col] if channels == 1 else warped[row, col, 0]
        assert abs(float(value) - expected) <= 1


def test_alpha_is_added_on_request(scale_model):
    warped, _ = piecewise.warp_array(_gradient(3, numpy.uint8), scale_model, width=40, height=30, dst_alpha=True)
    assert warped.shape == (30, 40, 4)
    assert warped[15, 20, 3] == 255


@pytest.mark.parametrize(
    "image, options, message",
    [
        (numpy.zeros((4, 4), numpy.float32), {}, "uint8 or uint16"),
        (numpy.zeros((4, 4, 5), numpy.uint8), {}, "5 channels"),
        (numpy.zeros(4, numpy.uint8), {}, r"\(rows, cols\)"),
        (numpy.zeros((4, 4), numpy.uint8), {"width": 10}, "give both"),
        (numpy.zeros((4, 4), numpy.uint8), {"threads": -1}, "threads"),
    ],
)
def test_bad_images_and_options_are_refused(scale_model, image, options, message):
    with pytest.raises(piecewise.Error, match=message):
        piecewise.warp_array(image, scale_model, **options)


def test_files_warp_as_the_tool_warps_them(tool, data, tmp_path, sample_model):
    model_path = tmp_path / "sample.pwm"
    sample_model.save(model_path)
    tool("warp", data / "sample.png", tmp_path / "tool.png", "-m", model_path, "--threads", "1", "-q")
    affine = piecewise.warp(data / "sample.png", tmp_path / "mine.png", sample_model, threads=2)
    assert (tmp_path / "mine.png").read_bytes() == (tmp_path / "tool.png").read_bytes()
    mine = [float(v) for v in (tmp_path / "mine.pgw").read_text().split()]
    theirs = [float(v) for v in (tmp_path / "tool.pgw").read_text().split()]
    assert mine == theirs == [affine[0], affine[3], affine[1], affine[4], affine[2], affine[5]]


def test_a_missing_file_is_named_and_nothing_is_written(tmp_path, sample_model):
    with pytest.raises(piecewise.Error, match="missing.png"):
        piecewise.warp(tmp_path / "missing.png", tmp_path / "out.png", sample_model)
    assert list(tmp_path.iterdir()) == []
