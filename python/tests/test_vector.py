"""Vector data through a model: warp_vector, Model.transform_geometry and
piecewise.geopandas.transform agree with pwxform warp-vector vertex for vertex."""

import json

import numpy
import pytest

import piecewise

shapely_geometry = pytest.importorskip("shapely.geometry")


def _bent_grid():
    rng = numpy.random.default_rng(5)
    src = []
    for row in range(11):
        for column in range(11):
            x = column * 10.0 + (rng.uniform(-2, 2) if column % 10 else 0.0)
            y = row * 10.0 + (rng.uniform(-2, 2) if row % 10 else 0.0)
            src.append((x, y))
    src = numpy.array(src)
    dst = numpy.column_stack([1000 + 2 * src[:, 0] + 0.01 * src[:, 1] ** 2, 5000 + 2 * src[:, 1] + 0.004 * src[:, 0] ** 2])
    return src, dst


@pytest.fixture(scope="module")
def model():
    src, dst = _bent_grid()
    fitted = piecewise.Model.fit(src, dst, outside="none")
    fitted.crs = "EPSG:3067"
    return fitted


FEATURES = [
    {"type": "LineString", "coordinates": [[1.5, 2.5], [98.5, 91.5], [40.25, 60.75]]},
    {"type": "Polygon", "coordinates": [[[10, 10], [60, 12], [55, 70], [12, 50], [10, 10]], [[20, 20], [30, 40], [40, 25], [20, 20]]]},
    {"type": "MultiPoint", "coordinates": [[3, 4], [77.5, 12.25]]},
    {"type": "LineString", "coordinates": [[5, 5, 10], [95, 90, 20]]},
]


@pytest.fixture()
def source(tmp_path):
    path = tmp_path / "in.geojson"
    collection = {
        "type": "FeatureCollection",
        "features": [
            {"type": "Feature", "id": i + 1, "properties": {"n": i}, "geometry": geometry} for i, geometry in enumerate(FEATURES)
        ],
    }
    path.write_text(json.dumps(collection))
    return path


def _coordinates(path):
    return [feature["geometry"]["coordinates"] for feature in json.loads(path.read_text())["features"]]


def _shape_coordinates(geometry):
    return shapely_geometry.mapping(geometry)["coordinates"]


def _as_lists(value):
    if isinstance(value, (list, tuple)):
        return [_as_lists(item) for item in value]
    return value


def test_warp_vector_and_transform_geometry_agree_with_the_tool(tmp_path, source, model, tool):
    model.save(tmp_path / "m.pwm")
    tool("warp-vector", "-m", tmp_path / "m.pwm", source, tmp_path / "tool.geojson")
    summary = piecewise.warp_vector(source, tmp_path / "python.geojson", model)
    assert summary["driver"] == "GeoJSON"
    assert summary["layers"] == [{"name": "in", "features": 4, "skipped": 0, "made_invalid": 0, "linearised": 0}]
    expected = _coordinates(tmp_path / "tool.geojson")
    assert _coordinates(tmp_path / "python.geojson") == expected
    for geometry, coordinates in zip(FEATURES, expected):
        mapped = model.transform_geometry(shapely_geometry.shape(geometry))
        assert mapped.geom_type == geometry["type"]
        assert _as_lists(_shape_coordinates(mapped)) == coordinates
    line = model.transform_geometry(shapely_geometry.shape(FEATURES[0]))
    assert len(line.coords) > 20  # a vertex at every crossing
    assert len(model.transform_geometry(shapely_geometry.shape(FEATURES[0]), split=False).coords) == 3


def test_inverse_brings_the_vertices_back_onto_the_input(model):
    line = shapely_geometry.LineString([(3, 4), (96, 88)])
    forward = model.transform_geometry(line)
    back = model.transform_geometry(forward, inverse=True)
    assert len(back.coords) >= len(forward.coords)
    assert max(line.distance(shapely_geometry.Point(p)) for p in back.coords) < 1e-9


def test_a_geometry_without_an_image_raises(model, tmp_path, source):
    with pytest.raises(piecewise.Error, match="no image"):
        model.transform_geometry(shapely_geometry.Point(500, 500))
    with pytest.raises(piecewise.ArgumentError):
        model.transform_geometry(shapely_geometry.Point(5, 5), tolerance=-1)
    with pytest.raises(piecewise.FileError):
        piecewise.warp_vector(tmp_path / "missing.gpkg", tmp_path / "out.gpkg", model)
    piecewise.warp_vector(source, tmp_path / "out.gpkg", model)
    with pytest.raises(piecewise.Error, match="exists"):
        piecewise.warp_vector(source, tmp_path / "out.gpkg", model)
    assert piecewise.warp_vector(source, tmp_path / "out.gpkg", model, overwrite=True, where="n > 1")["layers"][0]["features"] == 2


def test_geopandas_transform_sets_the_crs_and_agrees(model, tmp_path, source, tool):
    geopandas = pytest.importorskip("geopandas")
    import piecewise.geopandas as pwgpd

    frame = geopandas.GeoDataFrame(
        {"n": [0, 1, 2, 3]}, geometry=[shapely_geometry.shape(g) for g in FEATURES], index=[10, 11, 12, 13]
    )
    mapped = pwgpd.transform(frame, model)
    assert mapped.crs.to_epsg() == 3067
    assert list(mapped.index) == [10, 11, 12, 13] and list(mapped["n"]) == [0, 1, 2, 3]
    model.save(tmp_path / "m.pwm")
    tool("warp-vector", "-m", tmp_path / "m.pwm", source, tmp_path / "tool.geojson")
    for geometry, coordinates in zip(mapped.geometry, _coordinates(tmp_path / "tool.geojson")):
        assert _as_lists(_shape_coordinates(geometry)) == coordinates
    assert frame.crs is None  # the input is left as it was

    outside = geopandas.GeoDataFrame({"n": [0, 1]}, geometry=[shapely_geometry.Point(5, 5), shapely_geometry.Point(500, 5)])
    with pytest.raises(piecewise.Error, match="row 1"):
        pwgpd.transform(outside, model)
    kept = pwgpd.transform(outside, model, skip_failures=True)
    assert list(kept["n"]) == [0]
    series = pwgpd.transform(outside.geometry.iloc[:1], model)
    assert series.crs.to_epsg() == 3067
