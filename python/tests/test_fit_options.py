"""The fit's method and what happens outside the triangles, chosen from Python."""

import numpy
import pytest

import piecewise

# A square whose corners no single affine maps, and a point inside.
SRC = numpy.array([[0.0, 0.0], [10.0, 0.0], [0.0, 10.0], [10.0, 10.0], [5.0, 5.0], [2.0, 7.0]])
DST = numpy.array([[100.0, 200.0], [121.5, 201.0], [100.0, 180.0], [119.0, 178.5], [110.0, 190.0], [104.0, 186.0]])
FAR = numpy.array([[40.0, -30.0]])


def test_a_spline_fit_keeps_its_control_points_within_its_tolerance(sample_points):
    source, target = sample_points
    for tolerance in (0.5, 0.01):
        model = piecewise.Model.fit(source, target, method="tps", tolerance=tolerance)
        assert numpy.abs(model.transform(source) - target).max() <= tolerance
    coarse = piecewise.Model.fit(source, target, method="tps", tolerance=0.5)
    assert len(model) > len(coarse) > len(piecewise.Model.fit(source, target))


@pytest.mark.parametrize("method", ["triangles", "tps"])
def test_outside_none_gives_points_outside_no_image(method):
    model = piecewise.Model.fit(SRC, DST, method=method, outside="none")
    numpy.testing.assert_allclose(model.transform(SRC), DST, rtol=0, atol=1e-5)
    assert numpy.isnan(model.transform(FAR)).all()
    assert not numpy.isnan(piecewise.Model.fit(SRC, DST, method=method).transform(FAR)).any()


def test_nearest_side_carries_the_adjacent_triangles_affine_beyond_the_hull():
    model = piecewise.Model.fit(SRC, DST, outside="nearest-side")
    # (9.5, 4) and (10, 4) lie in the triangle on the right side, (10.5, 4) just beyond it.
    inner, edge, outer = model.transform([[9.5, 4.0], [10.0, 4.0], [10.5, 4.0]])
    numpy.testing.assert_allclose(outer, 2 * edge - inner, rtol=0, atol=1e-9)
    by_default = piecewise.Model.fit(SRC, DST).transform([[10.5, 4.0]])[0]
    assert numpy.hypot(*(by_default - outer)) > 0.01
    # At any distance, so a margin has no use.
    inner, far = model.transform([[9.5, 4.0], [1010.0, 4.0]])
    numpy.testing.assert_allclose(far, inner + 2001 * (edge - inner), rtol=1e-12)
    with pytest.raises(piecewise.Error, match="margin has no use with outside nearest-side"):
        piecewise.Model.fit(SRC, DST, outside="nearest-side", margin=1.0)


def test_triangulations_take_the_outside_choices(data):
    tin = data / "tin" / "fi_nls_ykj_etrs35fin.json"
    far = numpy.array([[0.0, 0.0]])
    assert numpy.isnan(piecewise.Model.from_tin(tin, outside="none").transform(far)).all()
    # As import-tin: the file asks for no fallback, so a point outside has no image.
    assert numpy.isnan(piecewise.Model.from_tin(tin).transform(far)).all()
    assert numpy.array_equal(piecewise.Model.from_tin(tin, default="identity").transform(far), far)
    side = piecewise.Model.from_tin(tin, outside="nearest-side")
    assert len(side) == len(piecewise.Model.from_tin(tin))  # the rule lives in piece 0
    assert numpy.isfinite(side.transform(far)).all()


@pytest.mark.parametrize(
    "arguments, message",
    [
        ({"tolerance": 0.1}, "tolerance and extent are for method tps"),
        ({"extent": (0, 0, 10, 10)}, "tolerance and extent are for method tps"),
        ({"outside": "none", "default": "poly2"}, "default has no use with outside none"),
        ({"method": "tps", "default": "poly2"}, "default is for method triangles"),
        ({"method": "tps", "extent": (0, 0, 0, 10)}, "extent: XMIN must be below XMAX"),
        ({"method": "tps", "tolerance": 0}, "tolerance: must be a number above 0"),
        ({"outside": "nearest-side", "margin": -1}, "margin: must be a number above 0"),
        ({"outside": "nearest"}, "outside: 'nearest' is not one of default, nearest-centroid, nearest-side, none"),
        ({"method": "spline"}, "method: 'spline' is not one of tps, triangles"),
    ],
)
def test_choices_that_do_not_go_together_are_refused(arguments, message):
    with pytest.raises(piecewise.Error, match=message):
        piecewise.Model.fit(SRC, DST, **arguments)


def test_triangulation_choices_that_do_not_go_together_are_refused(data):
    tin = data / "tin" / "fi_nls_ykj_etrs35fin.json"
    with pytest.raises(piecewise.Error, match="default has no use with outside none"):
        piecewise.Model.from_tin(tin, default="affine", outside="none")
    with pytest.raises(piecewise.Error, match="margin: must be a number above 0"):
        piecewise.Model.from_tin(tin, outside="nearest-centroid", margin=0)


def test_a_folded_triangle_is_warned_about_with_advice():
    # The centre's target lies beyond the top edge: the top triangle turns over.
    src = numpy.array([[0.0, 0.0], [10.0, 0.0], [0.0, 10.0], [10.0, 10.0], [5.0, 5.0]])
    dst = numpy.array([[0.0, 0.0], [10.0, 0.0], [0.0, 10.0], [10.0, 10.0], [5.0, 12.0]])
    with pytest.warns(UserWarning) as caught:
        piecewise.Model.fit(src, dst)
    messages = [str(w.message) for w in caught]
    assert any(m.startswith("the image of the triangle of lines ") and m.endswith(" is folded over") for m in messages)
    assert any("drop one of a row of nearly collinear points" in m for m in messages)


def test_the_default_outside_is_the_seamless_skirt():
    model = piecewise.Model.fit(SRC, DST)
    alone = piecewise.Model.fit(SRC, DST, outside="default")
    assert len(model) > len(alone)
    # Across the right side at (10, 4): the skirt meets the triangle, piece 0 alone does not.
    inner, outer = [[10.0 - 1e-6, 4.0]], [[10.0 + 1e-6, 4.0]]
    assert numpy.hypot(*(model.transform(inner) - model.transform(outer))[0]) < 1e-4
    assert numpy.hypot(*(alone.transform(inner) - alone.transform(outer))[0]) > 0.01
