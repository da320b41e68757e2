"""What Python users expect of the package: errors they can tell apart, the version, stubs, masked
arrays, strict mapping, exports and a repr that shows the CRS."""

import ast
import errno
import json
import pathlib
import re

import numpy
import pytest

import piecewise

PACKAGE = pathlib.Path(piecewise.__file__).resolve().parent
SOURCE_ROOT = pathlib.Path(__file__).resolve().parents[2]
SRC = numpy.array([[0.0, 0.0], [10.0, 0.0], [0.0, 10.0], [10.0, 10.0], [5.0, 4.0]])
DST = numpy.array([[100.0, 200.0], [120.0, 201.0], [99.0, 230.0], [121.0, 233.0], [110.0, 213.0]])


@pytest.mark.parametrize(
    "call, kind, bases, message",
    [
        (lambda p: piecewise.Model.load(p / "missing.pwm"), piecewise.FileError, (OSError,), "missing.pwm: cannot open"),
        (lambda p: piecewise.Model.from_tin(p / "missing.json"), piecewise.FileError, (OSError,), "missing.json"),
        (lambda p: piecewise.Model.from_control_points(p / "missing.gcps"), piecewise.FileError, (OSError,),
         "missing.gcps: cannot open"),
        (lambda p: piecewise.Model().save(p / "no" / "such" / "x.pwm"), piecewise.FileError, (OSError,),
         "cannot write"),
        (lambda p: setattr(piecewise.Model(), "crs", "EPSG:999999"), piecewise.CrsError, (ValueError,),
         "crs EPSG:999999: not a CRS GDAL knows"),
        (lambda p: piecewise.Model.fit(SRC, DST, crs="nonsense"), piecewise.CrsError, (ValueError,), "nonsense"),
        (lambda p: piecewise.Model.fit(SRC, DST, method="splines"), piecewise.ArgumentError, (ValueError,),
         "method: 'splines' is not one of"),
        (lambda p: piecewise.Model().transform(numpy.zeros((3, 3))), piecewise.ArgumentError, (ValueError,),
         r"expected an \(N, 2\) array"),
        (lambda p: piecewise.Model().window(-1, 2), piecewise.ArgumentError, (ValueError,), "cannot be negative"),
        (lambda p: piecewise.Model.fit(SRC, DST, outside="none").inverse().transform([[1e9, 1e9]], strict=True),
         piecewise.Error, (), "point 0: outside every piece"),
    ],
)
def test_errors_can_be_told_apart(tmp_path, call, kind, bases, message):
    with pytest.raises(kind, match=message) as raised:
        call(tmp_path)
    assert isinstance(raised.value, piecewise.Error)
    for base in bases:
        assert isinstance(raised.value, base)
    others = {piecewise.FileError, piecewise.CrsError, piecewise.ArgumentError} - {kind}
    assert not any(isinstance(raised.value, other) for other in others)


def test_a_missing_file_carries_its_errno_and_name(tmp_path):
    with pytest.raises(OSError) as raised:
        piecewise.Model.load(tmp_path / "missing.pwm")
    assert raised.value.errno == errno.ENOENT
    assert raised.value.filename == str(tmp_path / "missing.pwm")
    assert str(raised.value) == str(tmp_path / "missing.pwm") + ": cannot open model file"


def test_a_failed_write_carries_the_reason_the_kit_gives(tmp_path):
    (tmp_path / "plain").write_text("")
    with pytest.raises(piecewise.FileError, match=r"cannot write \(Not a directory\)") as raised:
        piecewise.Model().save(tmp_path / "plain" / "x.pwm")
    assert raised.value.errno == errno.ENOTDIR
    with pytest.raises(piecewise.FileError, match="is a folder") as raised:
        piecewise.Model().save(tmp_path)
    assert raised.value.errno is None and raised.value.filename == str(tmp_path)


def test_a_bad_model_file_is_an_error_but_no_os_error(tmp_path):
    path = tmp_path / "bad.pwm"
    path.write_bytes(b"not a model")
    with pytest.raises(piecewise.Error) as raised:
        piecewise.Model.load(path)
    assert not isinstance(raised.value, (OSError, ValueError))


def test_the_version_is_the_projects():
    project = re.search(r"project\(piecewise VERSION ([0-9.]+)", (SOURCE_ROOT / "CMakeLists.txt").read_text())
    assert piecewise.__version__ == project.group(1)


def test_stubs_come_with_the_package_and_name_real_types():
    assert (PACKAGE / "py.typed").exists()
    stub = (PACKAGE / "__init__.pyi").read_text()
    tree = ast.parse(stub)
    model = next(node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == "Model")
    methods = {node.name for node in model.body if isinstance(node, ast.FunctionDef)}
    public = {name for name in dir(piecewise.Model) if not name.startswith("_")}
    assert public <= methods
    assert "handle" not in stub
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    assert {"warp", "warp_array"} <= functions


def test_docstrings_are_numpydoc():
    for documented in (piecewise.warp, piecewise.warp_array, piecewise.Model.transform, piecewise.Model.fit,
                       piecewise.Model.from_tin, piecewise.Model.from_control_points, piecewise.Model.load):
        assert "Returns\n    -------" in documented.__doc__ or "Returns\n-------" in documented.__doc__, documented
    for name, member in vars(piecewise.Model).items():
        if not (callable(member) or isinstance(member, property)):
            continue
        doc = getattr(member, "__doc__", None) or ""
        assert "handle" not in doc and "_piecewise" not in doc, name  # the binding's own types stay hidden


@pytest.fixture(scope="module")
def nan_outside():
    return piecewise.Model.fit(SRC, DST, outside="none")


def test_strict_refuses_a_point_without_an_image_and_keeps_nan_as_nan(nan_outside):
    inside = numpy.array([[2.0, 2.0], [numpy.nan, 1.0]])
    mapped = nan_outside.transform(inside, strict=True)
    assert numpy.isfinite(mapped[0]).all() and numpy.isnan(mapped[1]).all()
    with pytest.raises(piecewise.Error, match="point 1: outside every piece of the model"):
        nan_outside.transform([[2.0, 2.0], [50.0, 50.0]], strict=True)
    assert numpy.isnan(nan_outside.transform([[50.0, 50.0]])).all()  # not strict: NaN


def test_a_masked_array_keeps_its_mask_and_its_masked_points_are_not_mapped(nan_outside):
    points = numpy.ma.masked_array([[2.0, 2.0], [50.0, 50.0], [3.0, 1.0]], mask=[[0, 0], [0, 1], [0, 0]])
    mapped = nan_outside.transform(points, strict=True)  # the masked point would fail strict
    assert isinstance(mapped, numpy.ma.MaskedArray)
    assert mapped.mask.tolist() == [[False, False], [True, True], [False, False]]
    expected = nan_outside.transform(numpy.array([[2.0, 2.0], [3.0, 1.0]]))
    assert numpy.array_equal(mapped.compressed().reshape(-1, 2), expected)
    unmasked = nan_outside.transform(numpy.ma.masked_array([[2.0, 2.0]]))
    assert not unmasked.mask.any() and numpy.array_equal(unmasked.data, nan_outside.transform([[2.0, 2.0]]))


def test_exports_are_the_tools(tool, tmp_path, sample_model):
    path = tmp_path / "m.pwm"
    sample_model.save(path)
    tool("export-geojson", path, "-o", tmp_path / "m.geojson")
    assert sample_model.to_geojson() == (tmp_path / "m.geojson").read_text()
    tool("export-geojson", path, "-o", tmp_path / "s.geojson", "--side", "source")
    assert sample_model.to_geojson(side="source") == (tmp_path / "s.geojson").read_text()
    tool("export-svg", path, "-o", tmp_path / "m.svg", "--panel", "200")
    assert sample_model.to_svg(panel_size=200) == (tmp_path / "m.svg").read_text()


def test_geojson_carries_the_crs_set_from_python(sample_model):
    model = piecewise.Model.from_bytes(sample_model.to_bytes())
    model.crs = "EPSG:3067"
    collection = json.loads(model.to_geojson(side="destination"))
    assert "3067" in json.dumps(collection["crs"])
    assert len(collection["features"]) == len(model) - 1
    with pytest.raises(piecewise.ArgumentError, match="side: 'left'"):
        model.to_geojson(side="left")
    with pytest.raises(piecewise.ArgumentError, match="panel_size"):
        model.to_svg(panel_size=63)  # the tool's range: 64 to 8192
    assert model.to_svg().startswith("<svg") or "<svg" in model.to_svg()


def test_repr_names_both_crs(data):
    tin = piecewise.Model.from_tin(data / "tin" / "fi_nls_ykj_etrs35fin.json")
    assert re.fullmatch(r"<piecewise.Model with \d+ pieces, .*EPSG:2393.* -> .*EPSG:3067.*>", repr(tin))
    plain = piecewise.Model()
    assert repr(plain) == "<piecewise.Model with 1 piece>"
    plain.crs = "EPSG:3067"
    assert repr(plain).startswith("<piecewise.Model with 1 piece, no CRS -> ") and "3067" in repr(plain)
