"""Models made, stored, compared and read back."""

import pickle

import numpy
import pytest

import piecewise

TRIANGLE_SRC = numpy.array([[0.0, 0.0], [10.0, 0.0], [0.0, 10.0], [10.0, 10.0]])
TRIANGLE_DST = numpy.array([[100.0, 200.0], [120.0, 201.0], [99.0, 230.0], [121.0, 233.0]])


def test_fit_maps_the_control_points_exactly(sample_points):
    source, target = sample_points
    model = piecewise.Model.fit(source, target)
    assert numpy.array_equal(model.transform(source), target)
    assert len(model) > 1


@pytest.mark.parametrize("default", ["affine", "poly2", "poly3", "identity"])
def test_fit_defaults_keep_the_control_points_exact(sample_points, default):
    source, target = sample_points
    model = piecewise.Model.fit(source, target, default=default)
    assert numpy.array_equal(model.transform(source), target)
    far = numpy.array([[-1000.0, -1000.0]])
    if default == "identity":
        assert numpy.array_equal(model.transform(far), far)


@pytest.mark.parametrize(
    "arguments, message",
    [
        ({"src": TRIANGLE_SRC[:1], "dst": TRIANGLE_DST[:1]}, "at least 2"),
        ({"src": TRIANGLE_SRC, "dst": TRIANGLE_DST[:3]}, "4 and 3 points"),
        ({"src": TRIANGLE_SRC, "dst": TRIANGLE_DST, "default": "cubic"}, "'cubic' is not one of"),
        ({"src": TRIANGLE_SRC, "dst": TRIANGLE_DST, "method": "splines"}, "method"),
        ({"src": TRIANGLE_SRC, "dst": TRIANGLE_DST, "outside": "nearest"}, "outside"),
        ({"src": [[0, 0], [1, 1], [2, 2]], "dst": [[0, 0], [1, 1], [2, 2]]}, "line"),
    ],
)
def test_fit_refuses_what_it_cannot_fit(arguments, message):
    with pytest.raises(piecewise.Error, match=message):
        piecewise.Model.fit(**arguments)


def test_default_model_is_the_identity():
    model = piecewise.Model()
    points = numpy.array([[1.5, -2.5]])
    assert len(model) == 1
    assert numpy.array_equal(model.transform(points), points)


def test_save_load_and_bytes_are_the_same_model(tmp_path, sample_model):
    path = tmp_path / "sample.pwm"
    sample_model.save(str(path))
    loaded = piecewise.Model.load(str(path))
    assert loaded.same_as(sample_model)
    assert path.read_bytes() == sample_model.to_bytes()
    assert piecewise.Model.from_bytes(path.read_bytes()).same_as(sample_model)
    assert loaded.crs is None


def test_pickling_keeps_the_model_and_its_crs(data):
    model = piecewise.Model.from_tin(str(data / "tin" / "fi_nls_ykj_etrs35fin.json"))
    copy = pickle.loads(pickle.dumps(model))
    assert copy.same_as(model)
    assert copy.crs == "EPSG:3067"
    points = numpy.array([[3300000.0, 6800000.0]])
    assert numpy.array_equal(copy.transform(points), model.transform(points))


def test_model_files_keep_both_crs_and_inverse_swaps_them(tmp_path, data):
    model = piecewise.Model.from_tin(str(data / "tin" / "fi_nls_ykj_etrs35fin.json"))
    assert (model.input_crs, model.crs) == ("EPSG:2393", "EPSG:3067")
    path = tmp_path / "tin.pwm"
    model.save(str(path))
    loaded = piecewise.Model.load(str(path))
    assert (loaded.input_crs, loaded.crs) == ("EPSG:2393", "EPSG:3067")
    assert piecewise.Model.from_bytes(model.to_bytes()).input_crs == "EPSG:2393"
    inverse = model.inverse()
    assert (inverse.input_crs, inverse.crs) == ("EPSG:3067", "EPSG:2393")


def test_setting_the_crs_is_checked_saved_and_cleared(tmp_path, sample_model):
    with pytest.raises(piecewise.Error, match="crs EPSG:999999: not a CRS GDAL knows"):
        sample_model.crs = "EPSG:999999"
    assert sample_model.crs is None
    plain = sample_model.to_bytes()
    sample_model.crs = "EPSG:3067"
    path = tmp_path / "named.pwm"
    sample_model.save(str(path))
    assert piecewise.Model.load(str(path)).crs == "EPSG:3067"
    sample_model.crs = None
    assert sample_model.to_bytes() == plain


def test_crs_comes_from_a_points_file_header(tmp_path):
    path = tmp_path / "gcps.points"
    path.write_text(
        "#CRS: EPSG:3067\n"
        "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
        "500000,6700000,0,0,1,0,0,0\n500100,6700000,50,0,1,0,0,0\n500000,6699900,0,-50,1,0,0,0\n"
        "500100,6699900,50,-50,1,0,0,0\n"
    )
    model = piecewise.Model.from_control_points(str(path))
    assert model.crs == "EPSG:3067"
    assert numpy.array_equal(model.transform([[50.0, 50.0]]), [[500100.0, 6699900.0]])


def test_inverse_undoes_the_model_inside_its_triangles(sample_model):
    inverse = sample_model.inverse()
    assert inverse.is_inverse_of(sample_model)
    assert sample_model.is_inverse_of(inverse)
    assert not inverse.same_as(sample_model)
    inside = numpy.array([piece.source[0][0].mean(axis=0) for piece in sample_model.pieces[1:]])
    mapped = sample_model.transform(inside)
    numpy.testing.assert_allclose(inverse.transform(mapped), inside, rtol=0, atol=1e-9)
    assert numpy.array_equal(sample_model.transform(mapped, inverse=True), inverse.transform(mapped))


def test_pieces_list_kinds_coefficients_and_rings():
    model = piecewise.Model.fit(TRIANGLE_SRC, TRIANGLE_DST, outside="default")
    pieces = model.pieces
    assert len(pieces) == len(model) == 3
    assert pieces[0].index == 0 and pieces[0].source == [] and pieces[0].destination == []
    for piece in pieces[1:]:
        assert piece.kind == "affine"
        (outer,) = piece.source[0]
        (image,) = piece.destination[0]
        assert outer.shape == (3, 2) and image.shape == (3, 2)
        a = piece.coefficients
        mapped = numpy.column_stack([a[0] * outer[:, 0] + a[1] * outer[:, 1] + a[2], a[3] * outer[:, 0] + a[4] * outer[:, 1] + a[5]])
        # Both rings run counter-clockwise, so a turned-over piece lists its corners in another order.
        assert sorted(map(tuple, numpy.round(mapped, 9))) == sorted(map(tuple, numpy.round(image, 9)))
        assert {tuple(p) for p in image} <= {tuple(p) for p in TRIANGLE_DST}


def test_poly2_default_piece_lists_both_coefficient_sets(sample_points):
    model = piecewise.Model.fit(*sample_points, default="poly2")
    ((kind, forward, inverse),) = model.pieces[0].steps
    assert kind == "poly2"
    assert forward.shape == (12,) and inverse.shape == (12,)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda tmp: piecewise.Model.load(str(tmp / "missing.pwm")), "missing.pwm: cannot open model file"),
        (lambda tmp: piecewise.Model.load(str(tmp)), "is a folder"),
        (lambda tmp: piecewise.Model.from_bytes(b"not a model"), "model bytes: not a readable model"),
        (lambda tmp: piecewise.Model.from_control_points(str(tmp / "none.txt")), "none.txt"),
        (lambda tmp: piecewise.Model.from_tin(str(tmp / "none.json")), "none.json"),
        (lambda tmp: piecewise.Model.from_tin("x.json", default="poly3"), "'poly3' is not one of"),
    ],
)
def test_bad_files_and_bytes_give_one_line_errors(tmp_path, call, message):
    with pytest.raises(piecewise.Error, match=message) as raised:
        call(tmp_path)
    assert "\n" not in str(raised.value)


def test_error_keeps_the_report_chain(sample_model):
    damaged = bytearray(sample_model.to_bytes())
    damaged[len(damaged) // 2] ^= 0xFF
    with pytest.raises(piecewise.Error) as raised:
        piecewise.Model.from_bytes(bytes(damaged))
    assert raised.value.report_chain
    assert str(raised.value).endswith(raised.value.report_chain)


@pytest.mark.parametrize(
    "use",
    [len, repr, lambda m: m.transform([[1.0, 2.0]]), lambda m: m.window(2, 2), lambda m: m.to_bytes(),
     lambda m: pickle.dumps(m), lambda m: m.pieces, lambda m: m.inverse(), lambda m: m.crs,
     lambda m: piecewise.Model().same_as(m), lambda m: piecewise.warp_array(numpy.zeros((2, 2), numpy.uint8), m)],
)
def test_an_instance_never_initialised_raises_instead_of_crashing(use):
    never_made = piecewise.Model.__new__(piecewise.Model)
    with pytest.raises(piecewise.Error, match="never made"):
        use(never_made)


def test_methods_refuse_other_objects_as_models():
    with pytest.raises(TypeError, match="expected a piecewise.Model"):
        piecewise.Model().same_as(3)
