"""Dask arrays and DataFrames mapped block by block, here and on a local cluster."""

import dask
import dask.array
import numpy
import pytest

import piecewise
import piecewise.dask


@pytest.fixture(scope="module")
def tin_model(data):
    return piecewise.Model.from_tin(data / "tin" / "fi_nls_ykj_etrs35fin.json", default="affine")


def _finnish_points(count, chunk, seed=5):
    state = dask.array.random.RandomState(seed)
    x = state.uniform(3.05e6, 3.75e6, size=(count, 1), chunks=(chunk, 1))
    y = state.uniform(6.6e6, 7.8e6, size=(count, 1), chunks=(chunk, 1))
    return dask.array.concatenate([x, y], axis=1)


def test_blocks_map_as_the_whole_array_does(tin_model):
    points = _finnish_points(10_000, 1_500)
    for inverse in (False, True):
        mapped = piecewise.dask.transform(points, tin_model, inverse=inverse)
        assert mapped.dtype == numpy.float64 and mapped.chunks == (points.chunks[0], (2,))
        whole, result = dask.compute(points, mapped, scheduler="threads")
        assert numpy.array_equal(result, tin_model.transform(whole, inverse=inverse))


def test_column_chunks_are_joined_and_bad_shapes_refused(tin_model):
    points = dask.array.from_array(numpy.array([[3.3e6, 6.9e6], [3.4e6, 7.0e6]]), chunks=(1, 1))
    mapped = piecewise.dask.transform(points, tin_model).compute(scheduler="sync")
    assert numpy.array_equal(mapped, tin_model.transform(points.compute()))
    with pytest.raises(ValueError, match=r"shape \(N, 2\)"):
        piecewise.dask.transform(dask.array.zeros((4, 3), chunks=2), tin_model)


def test_dataframe_columns_are_mapped_and_the_rest_kept(tin_model):
    pandas = pytest.importorskip("pandas")
    import dask.dataframe

    frame = pandas.DataFrame({"east": [3.3e6, 3.4e6, 3.5e6], "north": [6.9e6, 7.0e6, 7.1e6], "name": ["a", "b", "c"]})
    mapped = piecewise.dask.transform_dataframe(dask.dataframe.from_pandas(frame, npartitions=2), tin_model, x="east", y="north")
    result = mapped.compute(scheduler="sync")
    expected = tin_model.transform(frame[["east", "north"]].to_numpy())
    assert numpy.array_equal(result[["east", "north"]].to_numpy(), expected)
    assert list(result["name"]) == ["a", "b", "c"]
    with pytest.raises(ValueError, match="no column 'x'"):
        piecewise.dask.transform_dataframe(dask.dataframe.from_pandas(frame, npartitions=1), tin_model)


def test_a_local_cluster_maps_ten_million_points_as_one_process_does(tin_model):
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1", dashboard_address=None,
        worker_dashboard_address=None, memory_limit="3GiB",
    )
    try:
        with distributed.Client(cluster) as client:
            points = _finnish_points(10_000_000, 1_000_000)
            whole, mapped = client.compute([points, piecewise.dask.transform(points, tin_model)], sync=True)
            built = client.run(lambda: len(piecewise.dask._model_for))
    finally:
        cluster.close()
    assert mapped.shape == (10_000_000, 2)
    assert numpy.array_equal(mapped, tin_model.transform(whole))
    assert len(built) == 2 and all(count <= 1 for count in built.values())
    assert cluster.status.name == "closed"


def test_a_process_keeps_a_few_recent_models_only():
    points = dask.array.from_array(numpy.array([[1.0, 0.0]]), chunks=(1, 2))  # a control point: mapped exactly
    for shift in range(12):
        model = piecewise.Model.fit([[0, 0], [1, 0], [0, 1]], [[shift, 0], [shift + 1, 0], [shift, 1]])
        mapped = piecewise.dask.transform(points, model).compute(scheduler="sync")
        assert numpy.array_equal(mapped, [[1.0 + shift, 0.0]])
    assert len(piecewise.dask._model_for) == 8
    assert piecewise.dask._model_for(model.to_bytes()).same_as(model)
