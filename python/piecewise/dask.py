"""Mapping points and rasters that outgrow one machine: Dask arrays and DataFrames through a
model, and a chunked warp written to a Cloud Optimized GeoTIFF or a Zarr store.

The model travels to the workers once, as its bytes, and each worker process builds it once and
keeps it for every block it maps.
"""

import dask
import dask.array
import numpy

from . import ArgumentError, Model
from ._built_models import BuiltModels
from ._writers import write_cog, write_zarr

__all__ = ["transform", "transform_dataframe", "warp_to_file", "write_cog", "write_zarr"]

_model_for = BuiltModels(Model.from_bytes)


def _map_block(block, model_bytes, inverse):
    return _model_for(model_bytes).transform(block, inverse=inverse)


def _shared_bytes(model):
    # One node in the graph, so that the bytes are sent to each worker once, not with every task.
    return dask.delayed(model.to_bytes(), pure=True)


def transform(points, model, inverse=False):
    """Maps a Dask array of shape (N, 2), chunked by rows, through the model; a lazy float64 array."""
    if points.ndim != 2 or points.shape[1] != 2:
        raise ValueError("points: expected a Dask array of shape (N, 2), got shape %r" % (points.shape,))
    if len(points.chunks[1]) != 1:
        points = points.rechunk({1: 2})
    return points.map_blocks(_map_block, _shared_bytes(model), inverse, dtype=numpy.float64)


def _map_partition(frame, model_bytes, x, y, inverse):
    mapped = _model_for(model_bytes).transform(frame[[x, y]].to_numpy(dtype=numpy.float64), inverse=inverse)
    frame = frame.copy()
    frame[x] = mapped[:, 0]
    frame[y] = mapped[:, 1]
    return frame


def transform_dataframe(df, model, x="x", y="y", inverse=False):
    """Maps the x and y columns of a Dask DataFrame through the model; other columns are kept."""
    for column in (x, y):
        if column not in df.columns:
            raise ValueError("transform_dataframe: the frame has no column %r" % (column,))
    meta = df._meta.astype({x: numpy.float64, y: numpy.float64})
    return df.map_partitions(_map_partition, _shared_bytes(model), x, y, inverse, meta=meta)


def warp_to_file(source, dst, model, *, client=None, progress=False, overwrite=False, creation_options=None,
                 **options):
    """Warps ``source`` through ``model`` chunk by chunk and writes the result to ``dst``.

    ``options`` are piecewise.xarray.warp's (crs, resolution, bounds, shape, resampling, nodata,
    chunks, error_threshold). A ``dst`` ending in ``.zarr`` is a Zarr store written from the workers (write_zarr);
    one ending in ``.tif`` or ``.tiff`` a Cloud Optimized GeoTIFF written from the client as the
    chunks arrive (write_cog, which takes ``creation_options``). The chunks run on ``client``, or
    the default distributed client, or else (or with ``client=False``) on this process's threads;
    ``progress`` shows Dask's own progress bar. Returns ``dst`` as a path.
    """
    import pathlib

    suffix = pathlib.Path(dst).suffix.lower()
    if suffix not in (".zarr", ".tif", ".tiff"):
        raise ArgumentError("warp_to_file: dst must end in .zarr (a Zarr store) or .tif (a COG), got %r" % str(dst))
    if suffix == ".zarr" and creation_options:
        raise ArgumentError("warp_to_file: creation_options are for a COG, not a Zarr store")
    from . import xarray as piecewise_xarray

    array = piecewise_xarray.warp(source, model, **options)
    if suffix == ".zarr":
        return write_zarr(array, dst, client=client, progress=progress, overwrite=overwrite)
    return write_cog(array, dst, client=client, progress=progress, overwrite=overwrite,
                     creation_options=creation_options)
