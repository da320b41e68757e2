"""Writing a lazy raster (band, y, x) whose chunks are computed on Dask: to Zarr from the workers,
to a Cloud Optimized GeoTIFF from the client.

Either file appears at its path whole or not at all: it is written beside, under a temporary
name, and renamed when complete; a failure removes what was written.
"""

import contextlib
import os
import pathlib
import shutil
import tempfile
import threading

import dask
import dask.array
import numpy

from . import ArgumentError

# GDAL's Python bindings, rioxarray and xarray are imported where they are used: piecewise.dask
# maps points without them.

__all__ = ["write_cog", "write_zarr"]

# Tiles of the file the chunks go into first; a tile within one chunk is written once, whole.
_TILE_SIZES = (512, 256, 128, 64, 32, 16)
_COG_OPTIONS = {"COMPRESS": "DEFLATE", "BLOCKSIZE": "512", "BIGTIFF": "IF_SAFER"}


def _raster_of(array):
    """The dask array (band, y, x), its CRS as WKT (or None), its GDAL geotransform and nodata."""
    import rioxarray  # noqa: F401  (the .rio accessor)

    if tuple(array.dims) != ("band", "y", "x"):
        raise ArgumentError("expected a DataArray with dimensions (band, y, x), got %r" % (tuple(array.dims),))
    data = array.data if isinstance(array.data, dask.array.Array) else dask.array.from_array(array.data)
    crs = array.rio.crs
    transform = array.rio.transform()
    geotransform = (transform.c, transform.a, transform.b, transform.f, transform.d, transform.e)
    return data, crs.to_wkt() if crs is not None else None, geotransform, array.rio.nodata


def _client_to_use(client):
    """The client given, or the default distributed client if there is one; False: none."""
    if client is False:
        return None
    if client is not None:
        return client
    try:
        import distributed
    except ImportError:
        return None
    try:
        return distributed.default_client()
    except ValueError:
        return None


def _temporary_beside(dst, directory):
    parent = dst.parent if str(dst.parent) else pathlib.Path(".")
    if directory:
        return pathlib.Path(tempfile.mkdtemp(prefix="." + dst.name + ".", suffix=".partial", dir=parent))
    handle, name = tempfile.mkstemp(prefix="." + dst.name + ".", suffix=".partial.tif", dir=parent)
    os.close(handle)
    return pathlib.Path(name)


def _remove(path):
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path, ignore_errors=True)
    else:
        with contextlib.suppress(FileNotFoundError):
            path.unlink()
    # What GDAL may leave beside a file it was writing when it failed.
    for side in (path.with_name(path.name + ".aux.xml"), path.with_name(path.name + ".ovr.tmp")):
        with contextlib.suppress(FileNotFoundError):
            side.unlink()


def _refuse_existing(dst, overwrite):
    if dst.exists() and not overwrite:
        raise FileExistsError("%s exists (pass overwrite=True to replace it)" % dst)


def _put_in_place(written, dst):
    if dst.exists() and (written.is_dir() or (dst.is_dir() and not dst.is_symlink())):
        # A folder neither replaces nor is replaced by a rename: the old one goes aside first,
        # and is removed only once the new one is in place.
        handle, aside = tempfile.mkstemp(prefix="." + dst.name + ".", suffix=".old", dir=dst.parent)
        os.close(handle)
        os.unlink(aside)
        os.rename(dst, aside)
        os.rename(written, dst)
        _remove(pathlib.Path(aside))
    else:
        os.replace(written, dst)


def _progress_bar():
    from dask.diagnostics import ProgressBar

    return ProgressBar()


# ---- Zarr -------------------------------------------------------------------------------------


def _regular_chunks(data):
    """Chunks Zarr can hold: all of one size along each axis but the last one; the first size kept."""
    if all(len(set(sizes[:-1])) <= 1 and sizes[-1] <= sizes[0] for sizes in data.chunks):
        return data
    return data.rechunk(tuple(sizes[0] for sizes in data.chunks))


def write_zarr(array, dst, *, name="band_data", client=None, progress=False, overwrite=False):
    """Writes a (band, y, x) DataArray to a Zarr store; each worker writes the chunks it computes.

    The store holds one variable, ``name``, with its x, y and band coordinates and the CRS and
    transform as rioxarray reads them (a ``spatial_ref`` variable, the variable's
    ``grid_mapping``) and as GDAL's Zarr driver reads them (``_CRS``, the x and y coordinates).
    Nodata is the variable's ``_FillValue`` (also the Zarr fill value). Uses ``client``, or the
    default distributed client if there is one, or else (or with ``client=False``) dask's threads.
    With ``progress``, shows ``distributed.progress`` (with a client) or a
    ``dask.diagnostics.ProgressBar``. Returns ``dst`` as a path.
    """
    from affine import Affine

    dst = pathlib.Path(dst)
    _refuse_existing(dst, overwrite)
    data, wkt, geotransform, nodata = _raster_of(array)
    named = array.copy(data=_regular_chunks(data))
    named.attrs = {key: value for key, value in named.attrs.items() if key not in ("_FillValue", "grid_mapping")}
    named.encoding = {}
    named = named.rio.write_transform(Affine.from_gdal(*geotransform))
    if wkt is not None:
        named = named.rio.write_crs(wkt)
        named.attrs["_CRS"] = {"wkt": wkt}
    if nodata is not None:
        named = named.rio.write_nodata(nodata, encoded=False)
    dataset = named.to_dataset(name=name)
    # Named as a coordinate too, so that a plain xarray.open_zarr keeps it beside the variable (the
    # grid_mapping alone takes decode_coords="all").
    dataset[name].encoding["coordinates"] = "spatial_ref"

    client = _client_to_use(client)
    written = _temporary_beside(dst, directory=True)
    try:
        # The temporary is a folder made empty; Zarr writes into it.
        delayed = dataset.to_zarr(str(written), mode="w", compute=False, consolidated=True)
        if client is not None:
            _compute_on_cluster(delayed, client, progress)
        else:
            with _local_threads() as pool, _progress_bar() if progress else contextlib.nullcontext():
                delayed.compute(scheduler="threads", pool=pool)
        _put_in_place(written, dst)
    except BaseException:
        _remove(written)
        raise
    return dst


@contextlib.contextmanager
def _local_threads():
    """A thread pool of its own for dask's threaded scheduler: after a failed chunk, the chunks
    still running finish before the caller removes (or closes) what they write into."""
    import concurrent.futures

    pool = concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1)
    try:
        yield pool
    finally:
        pool.shutdown(wait=True, cancel_futures=True)


def _compute_on_cluster(delayed, client, progress):
    future = client.compute(delayed)
    try:
        if progress:
            import distributed

            distributed.progress(future)
        future.result()
    except BaseException:
        # Chunks still being written when one failed finish first, so that nothing lands in the
        # store after it is removed.
        client.cancel(future)
        _wait_for_running(client, {str(key) for key in delayed.__dask_graph__()})
        raise


def _running_of(keys, dask_worker):
    return sum(str(task.key) in keys for task in dask_worker.state.executing)


def _wait_for_running(client, keys, seconds=60.0):
    import time

    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and sum(client.run(_running_of, keys).values()):
        time.sleep(0.05)


# ---- Cloud Optimized GeoTIFF ------------------------------------------------------------------


def _tile_size(data):
    steps = [sizes[0] for sizes in data.chunks[1:]]
    for size in _TILE_SIZES:
        if all(step % size == 0 for step in steps):
            return size
    return _TILE_SIZES[0]


class _BandsTarget:
    """A place dask.array.store writes regions of (band, y, x) into: the bands of a GDAL dataset."""

    def __init__(self, dataset):
        self._dataset = dataset

    def __setitem__(self, region, block):
        _write_block(self._dataset, region, block)


def _write_block(dataset, region, block):
    from osgeo import gdal

    bands, rows, cols = region
    for offset, plane in zip(range(bands.start or 0, bands.stop), block):
        if dataset.GetRasterBand(offset + 1).WriteArray(plane, xoff=cols.start or 0, yoff=rows.start or 0) != 0:
            raise OSError("cannot write a chunk to %s: %s" % (dataset.GetDescription(), gdal.GetLastErrorMsg()))
    # Out to the file now: GDAL's block cache would otherwise keep up to its whole size of
    # written tiles (5% of the memory by default) in the client.
    if dataset.FlushCache() not in (None, 0):
        raise OSError("cannot write a chunk to %s: %s" % (dataset.GetDescription(), gdal.GetLastErrorMsg()))


def _block_regions(data):
    starts = [numpy.cumsum((0,) + sizes[:-1]) for sizes in data.chunks]
    for index in numpy.ndindex(*data.numblocks):
        yield index, tuple(slice(int(starts[axis][i]), int(starts[axis][i]) + data.chunks[axis][i])
                           for axis, i in enumerate(index))


def _store_from_client(data, dataset, client, progress):
    """Computes the chunks on the cluster and writes each on the client as it arrives.

    The client holds one finished chunk at a time: it fetches a chunk, writes it and lets it go
    on the worker before the next. All chunks are asked for at once, so that the scheduler keeps
    every worker busy and distributed.progress can follow them.
    """
    import distributed

    regions = dict(_block_regions(data))
    blocks = data.to_delayed()
    indices = list(regions)
    futures = client.compute([blocks[index] for index in indices])
    where = {future.key: regions[index] for future, index in zip(futures, indices)}
    shown = None
    if progress:
        shown = threading.Thread(target=distributed.progress, args=(futures,), kwargs={"notebook": False},
                                 daemon=True)
        shown.start()
    try:
        for future in distributed.as_completed(futures):
            futures.remove(future)
            block = future.result()
            _write_block(dataset, where.pop(future.key), block)
            del block
            future.release()
    except BaseException:
        client.cancel(futures)
        raise
    finally:
        futures.clear()
        if shown is not None:
            shown.join(timeout=5)


def write_cog(array, dst, *, client=None, progress=False, overwrite=False, creation_options=None):
    """Writes a (band, y, x) DataArray to a Cloud Optimized GeoTIFF, holding a few chunks at a time.

    The chunks are computed on ``client`` (or the default distributed client, or else, or with
    ``client=False``, dask's threads) and written, as they arrive, into a tiled GeoTIFF beside
    ``dst``; GDAL's COG driver then copies that into the COG layout, with overviews, beside
    ``dst`` too, and the copy is renamed to ``dst`` when complete. ``creation_options`` go to the
    COG driver over its defaults here (DEFLATE, 512-pixel blocks, BigTIFF where needed). The CRS, transform and nodata are the
    array's (``.rio``). Returns ``dst`` as a path.
    """
    from osgeo import gdal, gdal_array

    dst = pathlib.Path(dst)
    _refuse_existing(dst, overwrite)
    data, wkt, geotransform, nodata = _raster_of(array)
    options = dict(_COG_OPTIONS)
    options.update({str(key).upper(): str(value) for key, value in (creation_options or {}).items()})
    try:
        gdal_type = gdal_array.NumericTypeCodeToGDALTypeCode(data.dtype)
    except TypeError:
        gdal_type = None
    if not gdal_type:
        raise ArgumentError("a COG cannot hold samples of type %s" % data.dtype)
    bands, height, width = data.shape
    client = _client_to_use(client)

    tiled = _temporary_beside(dst, directory=False)
    final = _temporary_beside(dst, directory=False)
    try:
        tile = _tile_size(data)
        dataset = gdal.GetDriverByName("GTiff").Create(
            str(tiled), width, height, bands, gdal_type,
            ["TILED=YES", "BLOCKXSIZE=%d" % tile, "BLOCKYSIZE=%d" % tile, "BIGTIFF=IF_SAFER", "INTERLEAVE=BAND"])
        if dataset is None:
            raise OSError("cannot create %s: %s" % (tiled, gdal.GetLastErrorMsg()))
        try:
            dataset.SetGeoTransform(geotransform)
            if wkt is not None:
                dataset.SetProjection(wkt)
            if nodata is not None:
                for band in range(bands):
                    dataset.GetRasterBand(band + 1).SetNoDataValue(float(nodata))
            if client is not None:
                _store_from_client(data, dataset, client, progress)
            else:
                with _local_threads() as pool, _progress_bar() if progress else contextlib.nullcontext():
                    dask.array.store(data, _BandsTarget(dataset), lock=threading.Lock(), scheduler="threads",
                                     pool=pool)
            dataset.FlushCache()
        finally:
            dataset = None
        copied = gdal.GetDriverByName("COG").CreateCopy(str(final), gdal.Open(str(tiled)), strict=1,
                                                        options=["%s=%s" % item for item in options.items()])
        if copied is None:
            raise OSError("cannot write the COG %s: %s" % (dst, gdal.GetLastErrorMsg()))
        copied = None
        _remove(tiled)
        _put_in_place(final, dst)
    except BaseException:
        _remove(tiled)
        _remove(final)
        raise
    return dst

