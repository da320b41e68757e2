"""Lazy rasters written to Zarr and to a Cloud Optimized GeoTIFF, in one process and on a local
cluster, read back equal with their CRS and transform; a failed write leaves nothing at dst."""

import os

import dask
import dask.array
import numpy
import pytest
from osgeo import gdal, osr

import piecewise
import piecewise.dask

xarray = pytest.importorskip("xarray")
rioxarray = pytest.importorskip("rioxarray")
pytest.importorskip("zarr")
from affine import Affine  # noqa: E402  (rioxarray's)

CRS = "EPSG:3067"
TRANSFORM = Affine(2.5, 0.0, 500000.0, 0.0, -2.5, 7000000.0)


def _samples(block, block_info=None):
    # Each sample tells where it is, so that a chunk written to the wrong place shows.
    (band0, _), (row0, _), (col0, _) = block_info[None]["array-location"]
    bands, rows, cols = numpy.ogrid[: block.shape[0], : block.shape[1], : block.shape[2]]
    values = (band0 + bands) * 1000.0 + (row0 + rows) * 7.0 + (col0 + cols) * 3.0
    return values.astype(block.dtype) if block.dtype.kind != "u" else (values % 251).astype(block.dtype)


def _lazy_raster(bands, height, width, chunks, dtype, nodata=None, fail_at=None):
    """A (band, y, x) DataArray as piecewise.xarray.warp returns one: lazy, with .rio CRS and transform."""
    empty = dask.array.empty((bands, height, width), dtype=dtype, chunks=(bands, chunks, chunks))
    data = empty.map_blocks(_samples, dtype=dtype)
    if fail_at is not None:
        data = data.map_blocks(_fail_in_chunk, fail_at, dtype=dtype)
    x = TRANSFORM.c + TRANSFORM.a * (numpy.arange(width) + 0.5)
    y = TRANSFORM.f + TRANSFORM.e * (numpy.arange(height) + 0.5)
    array = xarray.DataArray(data, dims=("band", "y", "x"), coords={"band": numpy.arange(1, bands + 1), "y": y, "x": x})
    array = array.rio.write_crs(CRS).rio.write_transform(TRANSFORM)
    if nodata is not None:
        array = array.rio.write_nodata(nodata)
    return array


def _fail_in_chunk(block, fail_at, block_info=None):
    if block_info[None]["chunk-location"][1:] == fail_at:
        raise RuntimeError("a chunk that cannot be warped")
    return block


def _same_crs(wkt):
    expected, found = osr.SpatialReference(), osr.SpatialReference()
    expected.SetFromUserInput(CRS)
    found.SetFromUserInput(wkt)
    return bool(found.IsSame(expected))


def _check_cog(path, array):
    dataset = gdal.Open(str(path))
    assert dataset.GetMetadata("IMAGE_STRUCTURE").get("LAYOUT") == "COG"
    assert dataset.GetDriver().ShortName == "GTiff"
    assert dataset.GetGeoTransform() == TRANSFORM.to_gdal()
    assert _same_crs(dataset.GetProjection())
    expected = array.values
    assert numpy.array_equal(dataset.ReadAsArray().reshape(expected.shape), expected)
    band = dataset.GetRasterBand(1)
    assert band.GetOverviewCount() >= (1 if max(array.shape[1:]) > 512 else 0)
    assert band.GetNoDataValue() == array.rio.nodata
    read = rioxarray.open_rasterio(path, mask_and_scale=False)
    assert read.rio.crs == array.rio.crs and read.rio.transform() == TRANSFORM
    assert numpy.array_equal(read.values, expected)
    dataset = None


def _check_zarr(path, array):
    read = xarray.open_zarr(path, mask_and_scale=False)["band_data"]
    assert read.dims == ("band", "y", "x")
    assert numpy.array_equal(read.values, array.values) and read.dtype == array.dtype
    assert numpy.array_equal(read.x.values, array.x.values) and numpy.array_equal(read.y.values, array.y.values)
    assert read.rio.crs == array.rio.crs and read.rio.transform() == TRANSFORM
    assert read.rio.nodata == array.rio.nodata
    # GDAL's Zarr driver finds the same CRS and grid.
    opened = gdal.OpenEx(str(path), gdal.OF_MULTIDIM_RASTER)
    variable = opened.GetRootGroup().OpenMDArray("band_data")
    assert _same_crs(variable.GetSpatialRef().ExportToWkt())
    assert variable.AsClassicDataset(2, 1).GetGeoTransform() == pytest.approx(TRANSFORM.to_gdal(), abs=1e-9)


def _leftovers(folder, *kept):
    return sorted(name for name in os.listdir(folder) if name not in kept)


# An RGB image whose chunks tile it unevenly (edge chunks smaller), and a float band with nodata
# in chunks no tile size divides.
CASES = [
    pytest.param(3, 1100, 1300, 512, numpy.uint8, None, id="rgb-uint8"),
    pytest.param(1, 700, 450, 300, numpy.float32, -9999.0, id="float32-nodata"),
]


@pytest.mark.parametrize("bands, height, width, chunks, dtype, nodata", CASES)
def test_one_process_writes_a_cog_and_a_zarr_store_read_back_equal(tmp_path, capsys, bands, height, width, chunks,
                                                                    dtype, nodata):
    array = _lazy_raster(bands, height, width, chunks, dtype, nodata)
    cog = piecewise.dask.write_cog(array, tmp_path / "out.tif", progress=True)
    assert "100% Completed" in capsys.readouterr().out
    store = piecewise.dask.write_zarr(array, tmp_path / "out.zarr")
    assert (cog, store) == (tmp_path / "out.tif", tmp_path / "out.zarr")
    _check_cog(cog, array)
    _check_zarr(store, array)
    assert _leftovers(tmp_path, "out.tif", "out.zarr") == []


def test_an_existing_file_is_kept_unless_overwrite_and_bad_arrays_are_refused(tmp_path):
    array = _lazy_raster(1, 64, 64, 32, numpy.int16)
    for write, name in ((piecewise.dask.write_cog, "a.tif"), (piecewise.dask.write_zarr, "a.zarr")):
        write(array, tmp_path / name)
        with pytest.raises(FileExistsError, match="overwrite=True"):
            write(array, tmp_path / name)
        write(array * 2, tmp_path / name, overwrite=True)
    assert numpy.array_equal(gdal.Open(str(tmp_path / "a.tif")).ReadAsArray(), array.values[0] * 2)
    assert numpy.array_equal(xarray.open_zarr(tmp_path / "a.zarr")["band_data"].values, array.values * 2)
    with pytest.raises(piecewise.ArgumentError, match=r"\(band, y, x\)"):
        piecewise.dask.write_cog(array.isel(band=0), tmp_path / "b.tif")
    with pytest.raises(piecewise.ArgumentError, match="cannot hold samples of type bool"):
        piecewise.dask.write_cog(array > 0, tmp_path / "b.tif")
    with pytest.raises(piecewise.ArgumentError, match="dst must end in .zarr"):
        piecewise.dask.warp_to_file("in.tif", tmp_path / "b.png", None)
    assert _leftovers(tmp_path, "a.tif", "a.zarr") == []


@pytest.mark.parametrize("existing", [False, True], ids=["new", "over-an-old-file"])
def test_a_failure_while_writing_leaves_no_half_written_file(tmp_path, existing):
    array = _lazy_raster(3, 900, 900, 256, numpy.uint8, fail_at=(2, 1))
    old = b"an older file, kept whole"
    for name, write in (("out.tif", piecewise.dask.write_cog), ("out.zarr", piecewise.dask.write_zarr)):
        if existing:
            (tmp_path / name).write_bytes(old)
        with pytest.raises(RuntimeError, match="cannot be warped"):
            write(array, tmp_path / name, overwrite=True)
        if existing:
            assert (tmp_path / name).read_bytes() == old
        else:
            assert not (tmp_path / name).exists()
    assert _leftovers(tmp_path, "out.tif", "out.zarr") == []


def test_a_failure_in_the_cog_copy_removes_both_temporaries(tmp_path):
    array = _lazy_raster(1, 300, 300, 128, numpy.float32)
    with pytest.raises(OSError, match="cannot write the COG"):
        piecewise.dask.write_cog(array, tmp_path / "out.tif", creation_options={"COMPRESS": "JPEG"})
    assert _leftovers(tmp_path) == []


@pytest.fixture(scope="module")
def cluster_client():
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None, worker_dashboard_address=None, memory_limit="2GiB")
    client = distributed.Client(cluster)
    try:
        yield client
    finally:
        client.close()
        cluster.close()
    assert client.status == "closed" and cluster.status.name == "closed"


@pytest.mark.parametrize("bands, height, width, chunks, dtype, nodata", CASES)
def test_a_local_cluster_writes_the_same_files(tmp_path, cluster_client, capsys, bands, height, width, chunks, dtype,
                                               nodata):
    array = _lazy_raster(bands, height, width, chunks, dtype, nodata)
    distributed = pytest.importorskip("distributed")
    piecewise.dask.write_cog(array, tmp_path / "out.tif", client=cluster_client, progress=True)
    with distributed.get_task_stream(client=cluster_client) as stream:
        piecewise.dask.write_zarr(array, tmp_path / "out.zarr", client=cluster_client, progress=True)
    assert capsys.readouterr().out.count("100% Completed") == 2
    _check_cog(tmp_path / "out.tif", array)
    _check_zarr(tmp_path / "out.zarr", array)
    assert _leftovers(tmp_path, "out.tif", "out.zarr") == []
    # Each chunk (band, y, x) went into the store in a worker process.
    stores = [task for task in stream.data if str(task["key"]).startswith("('store-map-") and
              str(task["key"]).count(",") == 3]
    assert len(stores) == array.data.npartitions
    assert {task["worker"] for task in stores} <= set(cluster_client.scheduler_info()["workers"])


def test_a_failure_on_the_cluster_leaves_no_half_written_file(tmp_path, cluster_client):
    array = _lazy_raster(3, 900, 900, 256, numpy.uint8, fail_at=(1, 3))
    for name, write in (("out.tif", piecewise.dask.write_cog), ("out.zarr", piecewise.dask.write_zarr)):
        with pytest.raises(RuntimeError, match="cannot be warped"):
            write(array, tmp_path / name, client=cluster_client)
        assert not (tmp_path / name).exists()
    assert _leftovers(tmp_path) == []
    # The cluster is still usable afterwards.
    piecewise.dask.write_cog(_lazy_raster(1, 64, 64, 32, numpy.uint8), tmp_path / "after.tif", client=cluster_client)
    assert _leftovers(tmp_path) == ["after.tif"]


@pytest.fixture(scope="module")
def sample_with_crs(data):
    return piecewise.Model.from_control_points(data / "sample.gcps", crs=CRS)


def test_warp_to_file_writes_what_xarray_warp_computes_here_and_on_the_cluster(tmp_path, data, sample_with_crs,
                                                                               cluster_client):
    import piecewise.xarray

    options = {"chunks": 200, "resampling": "cubic", "nodata": 7}
    expected = piecewise.xarray.warp(str(data / "sample.png"), sample_with_crs, **options)
    assert expected.data.npartitions > 2 and expected.rio.crs is not None
    for client, where in ((False, "here"), (cluster_client, "cluster")):
        cog = piecewise.dask.warp_to_file(str(data / "sample.png"), tmp_path / (where + ".tif"), sample_with_crs,
                                          client=client, **options)
        store = piecewise.dask.warp_to_file(data / "sample.png", tmp_path / (where + ".zarr"), sample_with_crs,
                                            client=client, **options)
        for read in (rioxarray.open_rasterio(cog, mask_and_scale=False),
                     xarray.open_zarr(store, mask_and_scale=False)["band_data"]):
            assert numpy.array_equal(read.values, expected.values)
            assert read.rio.crs == expected.rio.crs and read.rio.transform() == expected.rio.transform()
            assert read.rio.nodata == 7
        assert gdal.Open(str(cog)).GetMetadata("IMAGE_STRUCTURE")["LAYOUT"] == "COG"
    with pytest.raises(piecewise.ArgumentError, match="creation_options are for a COG"):
        piecewise.dask.warp_to_file(data / "sample.png", tmp_path / "x.zarr", sample_with_crs,
                                    creation_options={"COMPRESS": "LZW"})
    assert _leftovers(tmp_path, "here.tif", "here.zarr", "cluster.tif", "cluster.zarr") == []
