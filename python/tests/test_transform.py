"""Mapping point arrays: what goes in, where it comes out, and from how many threads."""

import concurrent.futures
import threading

import numpy
import pytest

import piecewise


def test_result_is_a_new_array_and_the_input_is_kept(sample_model, scattered):
    before = scattered.copy()
    mapped = sample_model.transform(scattered)
    assert mapped.shape == scattered.shape and mapped.dtype == numpy.float64
    assert not numpy.shares_memory(mapped, scattered)
    assert numpy.array_equal(scattered, before)
    assert not numpy.array_equal(mapped, before)


def test_out_receives_the_points_and_is_returned(sample_model, scattered):
    expected = sample_model.transform(scattered)
    out = numpy.empty_like(scattered)
    assert sample_model.transform(scattered, out=out) is out
    assert numpy.array_equal(out, expected)


def test_out_the_input_maps_in_place(sample_model, scattered):
    expected = sample_model.transform(scattered)
    points = scattered.copy()
    assert sample_model.transform(points, out=points) is points
    assert numpy.array_equal(points, expected)
    assert numpy.array_equal(sample_model.transform(points, inverse=True, out=points), sample_model.inverse().transform(expected))


@pytest.mark.parametrize(
    "convert",
    [
        lambda a: a.tolist(),
        lambda a: a.astype(numpy.float32).astype(numpy.float64),
        lambda a: numpy.asfortranarray(a),
        lambda a: a.astype(">f8"),
        lambda a: numpy.repeat(a, 2, axis=0)[::2],
        lambda a: numpy.round(a).astype(numpy.int32),
    ],
    ids=["list", "float64-from-float32", "fortran", "big-endian", "strided", "int32"],
)
def test_any_array_of_numbers_maps_like_its_float64_copy(sample_model, scattered, convert):
    given = convert(scattered)
    as_float = numpy.array(given, dtype=numpy.float64)
    assert numpy.array_equal(sample_model.transform(given), sample_model.transform(as_float))


def test_nan_maps_to_nan_and_empty_maps_to_empty(sample_model):
    mapped = sample_model.transform([[numpy.nan, 1.0], [0.0, 0.0]])
    assert numpy.isnan(mapped[0]).all()
    assert numpy.array_equal(mapped[1], [500000.0, 6700000.0])
    assert sample_model.transform(numpy.empty((0, 2))).shape == (0, 2)


@pytest.mark.parametrize(
    "points, message",
    [
        (numpy.zeros((4, 3)), r"expected an \(N, 2\) array of x, y pairs, got shape \(4, 3\)"),
        (numpy.zeros(4), r"got shape \(4,\)"),
        (numpy.zeros((2, 2, 2)), r"got shape \(2, 2, 2\)"),
        ([["a", "b"]], "expected numbers, got an array of dtype <U1"),
        (numpy.zeros((2, 2), dtype=complex), "dtype complex128"),
        (numpy.array([[1, None]], dtype=object), "dtype object"),
        ([[1, 2], [3]], "not an array of numbers"),
        (object(), "expected numbers"),
    ],
)
def test_bad_arrays_are_refused_with_their_fault(sample_model, points, message):
    with pytest.raises(piecewise.Error, match=message):
        sample_model.transform(points)


@pytest.mark.parametrize(
    "out, message",
    [
        (numpy.zeros((3, 2)), r"expected shape \(2, 2\), got \(3, 2\)"),
        (numpy.zeros((2, 2), dtype=numpy.float32), "C-contiguous float64"),
        (numpy.zeros((2, 4))[:, ::2], "C-contiguous float64"),
        ([[0.0, 0.0], [0.0, 0.0]], "C-contiguous float64"),
    ],
)
def test_bad_out_is_refused_before_anything_is_written(sample_model, out, message):
    with pytest.raises(piecewise.Error, match=message):
        sample_model.transform(numpy.ones((2, 2)), out=out)


def test_read_only_out_is_refused(sample_model):
    points = numpy.ones((2, 2))
    points.flags.writeable = False
    with pytest.raises(piecewise.Error, match="read-only"):
        sample_model.transform(points, out=points)
    assert numpy.array_equal(points, numpy.ones((2, 2)))


def test_many_threads_give_what_one_thread_gives(data):
    model = piecewise.Model.from_tin(data / "tin" / "fi_nls_ykj_etrs35fin.json", default="affine")
    generator = numpy.random.default_rng(11)
    batches = [generator.uniform([3.05e6, 6.6e6], [3.75e6, 7.8e6], size=(20000, 2)) for _ in range(32)]
    alone = [model.transform(batch) for batch in batches]
    back_alone = [model.transform(batch, inverse=True) for batch in batches]
    start = threading.Barrier(8)

    def work(index):
        if index < 8:
            start.wait()
        return model.transform(batches[index]), model.transform(batches[index], inverse=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(work, range(len(batches))))
    for (forward, back), expected, expected_back in zip(together, alone, back_alone):
        assert numpy.array_equal(forward, expected)
        assert numpy.array_equal(back, expected_back, equal_nan=True)


def test_window_lists_each_pixel_mapped(sample_model):
    affine = (1.0, 0.0, 0.5, 0.0, 1.0, 0.5)
    window = sample_model.window(5, 3, first_col=10, first_row=20, affine=affine)
    assert window.shape == (3, 5, 2)
    cols, rows = numpy.meshgrid(numpy.arange(10, 15), numpy.arange(20, 23))
    centres = numpy.column_stack([cols.ravel() + 0.5, rows.ravel() + 0.5])
    numpy.testing.assert_allclose(window.reshape(-1, 2), sample_model.transform(centres), rtol=0, atol=1e-6)
    assert sample_model.window(0, 4).shape == (4, 0, 2)


@pytest.mark.parametrize(
    "arguments, message",
    [((-1, 2), "negative"), ((2**31, 1), "32-bit"), ((2**16, 2**16), "at most 2147483647")],
)
def test_bad_windows_are_refused(sample_model, arguments, message):
    with pytest.raises(piecewise.Error, match=message):
        sample_model.window(*arguments)
