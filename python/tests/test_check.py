"""piecewise.check: the leave-one-out errors against refits, the table with and without pandas."""

import sys

import numpy
import pytest

import piecewise


def points(seed, count=30):
    random = numpy.random.default_rng(seed)
    src = random.uniform(0, 1000, (count, 2))
    x, y = src[:, 0], src[:, 1]
    dst = numpy.column_stack([300 + 1.2 * x + 2e-4 * x * y, 200 + 0.9 * y + 1e-4 * y * y])
    dst += random.normal(0, 0.5, dst.shape)
    return src, dst


@pytest.mark.parametrize("outside", [None, "default", "nearest-side"])
def test_leave_one_out_equals_a_fit_without_each_point(outside):
    src, dst = points(1)
    table = piecewise.check(src, dst, outside=outside)
    looX = numpy.asarray(table["loo_dx"])
    looY = numpy.asarray(table["loo_dy"])
    for i in range(len(src)):
        keep = numpy.arange(len(src)) != i
        model = piecewise.Model.fit(src[keep], dst[keep], outside=outside)
        mapped = model.transform(src[i : i + 1])[0]
        assert mapped[0] == pytest.approx(dst[i, 0] + looX[i], rel=1e-9)
        assert mapped[1] == pytest.approx(dst[i, 1] + looY[i], rel=1e-9)
    assert numpy.asarray(table["extrapolated"]).sum() >= 3


def test_a_moved_point_is_the_outlier():
    grid = numpy.array([[100.0 * c + 7 * (r % 2), 100.0 * r + 3 * (c % 3)] for r in range(6) for c in range(6)])
    dst = grid * [2, -2] + [5000, 9000]
    dst[14, 0] += 40
    for method in ("triangles", "tps"):
        table = piecewise.check(grid, dst, method=method, image=(600, 600))
        outliers = numpy.flatnonzero(numpy.asarray(table["outlier"]))
        assert outliers.tolist() == [14], method
        assert "outliers: 1" in table._repr_html_()


def test_without_pandas_a_dict_of_arrays(monkeypatch):
    src, dst = points(2, 12)
    monkeypatch.setitem(sys.modules, "pandas", None)
    table = piecewise.check(src, dst)
    assert isinstance(table, dict)
    assert isinstance(table["loo_length"], numpy.ndarray)
    assert table["line"].tolist() == list(range(1, 13))
    assert table.summary["method"] == "triangles"
    assert "leave-one-out errors: RMS" in table._repr_html_()


def test_with_pandas_a_data_frame():
    pandas = pytest.importorskip("pandas")
    src, dst = points(3, 12)
    frame = piecewise.check(src, dst)
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns)[:3] == ["line", "source_x", "source_y"]
    assert frame.attrs["summary"]["outliers"] >= 0
    assert "piece 0 residuals" in frame._repr_html_()


def test_refusals():
    src, dst = points(4, 10)
    with pytest.raises(piecewise.ArgumentError, match="method: 'spline' is not one of"):
        piecewise.check(src, dst, method="spline")
    with pytest.raises(piecewise.Error, match="default is for method triangles"):
        piecewise.check(src, dst, method="tps", default="affine")
    with pytest.raises(piecewise.ArgumentError, match="must pair up"):
        piecewise.check(src, dst[:5])
