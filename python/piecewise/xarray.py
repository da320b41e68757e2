"""Warps as lazy, Dask-backed xarray DataArrays: each output chunk is warped on its own.

A chunk's pixels go through the model's inverse to the exact source window they need; the task
that warps it reads only that window, in the worker (from the file through GDAL, or the source
array's slice), and a chunk no source pixel reaches reads nothing and is nodata. At
``error_threshold=0`` the result equals, bit for bit, the tool's ``warp`` on the same grid and
kernel, at any chunking.
"""

import pickle

import dask
import dask.array
import numpy
import rioxarray  # noqa: F401  (the .rio accessor)
import xarray
from affine import Affine

from . import ArgumentError, Model
from . import window as _window

__all__ = ["warp"]


def _chunk_sizes(chunks):
    if isinstance(chunks, bool):
        raise ArgumentError("chunks: %r is not a size in pixels" % (chunks,))
    if isinstance(chunks, int):
        chunks = (chunks, chunks)
    try:
        rows, columns = (int(v) for v in chunks)
    except (TypeError, ValueError):
        raise ArgumentError("chunks: expected pixels, or (rows, cols), got %r" % (chunks,)) from None
    if rows <= 0 or columns <= 0:
        raise ArgumentError("chunks: %r; both must be above 0" % (chunks,))
    return rows, columns


def _splits(total, size):
    return tuple(min(size, total - start) for start in range(0, total, size))


def _array_source(source):
    """A DataArray's samples as (band, y, x), and what the kit needs to know of them."""
    if source.ndim == 2:
        source = source.expand_dims("band")
    if source.ndim != 3:
        raise ArgumentError("source: expected a DataArray of (band, y, x) or (y, x), got dims %r" % (source.dims,))
    data = source.data
    if numpy.dtype(data.dtype) not in _window._GDAL_OF_NUMPY:
        raise ArgumentError("source: dtype %s has no GDAL data type" % (data.dtype,))
    return data, _window.Source(
        width=int(data.shape[2]), height=int(data.shape[1]), bands=int(data.shape[0]), dtype=numpy.dtype(data.dtype),
        nodata=source.rio.nodata,
    )


def _warp_file_chunk(pickled, path, grid, window, options):
    model = _window.model_of(pickled)
    return _window.warp_window(model, _window.Source.of_path(path), grid, window, options)[0]


def _warp_held_chunk(pickled, source, grid, window, options, samples, held):
    model = _window.model_of(pickled)
    return _window.warp_window(model, source, grid, window, options, samples=samples, held=held)[0]


def warp(
    source,
    model,
    *,
    crs=None,
    resolution=None,
    bounds=None,
    shape=None,
    resampling="bilinear",
    nodata=None,
    chunks=2048,
    error_threshold=None,
):
    """The source warped through the model as a lazy, Dask-backed DataArray (band, y, x).

    Parameters
    ----------
    source : str, os.PathLike or xarray.DataArray
        A raster GDAL opens, or a DataArray of (band, y, x) or (y, x), lazy or not. The model
        maps the source's pixel and line, for an array as for a file: array element (row, col)
        covers (col, row) to (col + 1, row + 1) of the model's input plane, whatever coordinates
        it carries.
    model : Model
    crs : str or CRS-like, optional
        The output's CRS (the tool's -t_srs; None: the model's).
    resolution : float or (float, float), optional
        The output's pixel size (-tr).
    bounds : (float, float, float, float), optional
        xmin, ymin, xmax, ymax in the output CRS (-te).
    shape : (int, int), optional
        The output's rows and columns (-ts, which takes them the other way round).
    resampling : str
        One of near, bilinear, cubic, cubicspline, lanczos, average, mode (-r).
    nodata : float or sequence of float, optional
        The output's nodata (-dstnodata; None: the source's).
    chunks : int or (int, int)
        The output chunks' rows and columns.
    error_threshold : float, optional
        In source pixels (-et; None: 0.125, as the tool; 0: exact).

    Returns
    -------
    xarray.DataArray
        On the grid the tool's warp chooses for the same options, with x and y coordinates of
        pixel centres, and the CRS, transform and nodata as rioxarray reads them.
    """
    if not isinstance(model, Model):
        raise ArgumentError("model: expected a piecewise.Model, got %r" % (type(model).__name__,))
    size = None
    if shape is not None:
        rows, columns = _window._shape_of(shape)
        size = (columns, rows)
    chunk_rows, chunk_columns = _chunk_sizes(chunks)
    held_data = None
    if isinstance(source, xarray.DataArray):
        held_data, where = _array_source(source)
    else:
        where = _window.Source.of_path(source)
    options = _window.warp_options(
        resampling, resolution, bounds, size, nodata, crs, error_threshold, src_nodata=where.nodata
    )
    grid = _window.choose_grid(model, where, options)
    pickled = dask.delayed(pickle.dumps(model), pure=True)
    row_splits = _splits(grid.height, chunk_rows)
    column_splits = _splits(grid.width, chunk_columns)

    # Each chunk its own task: the model's bytes (one node of the graph, sent to each worker
    # once), its window, and for an array the slice of it the window reads, or none.
    blocks = []
    row = 0
    for rows in row_splits:
        line = []
        column = 0
        for columns in column_splits:
            window = (column, row, columns, rows)
            if held_data is None:
                # Not pure: the file may change between graphs.
                task = dask.delayed(_warp_file_chunk, pure=False)(pickled, where.path, grid, window, options)
            else:
                read = _window.source_window(model, where, grid, window, options)
                samples = None
                if read is not None:
                    c, r, w, h = read
                    samples = held_data[:, r:r + h, c:c + w]
                task = dask.delayed(_warp_held_chunk, pure=True)(
                    pickled, where, grid, window, options, samples, read
                )
            line.append(dask.array.from_delayed(task, shape=(grid.bands, rows, columns), dtype=grid.dtype))
            column += columns
        blocks.append(line)
        row += rows
    data = dask.array.block(blocks)
    return _on_grid(data, grid, options)


def _on_grid(data, grid, options):
    g = grid.geotransform
    columns = numpy.arange(grid.width, dtype=numpy.float64)
    rows = numpy.arange(grid.height, dtype=numpy.float64)
    x = g[0] + (columns + 0.5) * g[1]
    y = g[3] + (rows + 0.5) * g[5]
    array = xarray.DataArray(
        data, dims=("band", "y", "x"),
        coords={"band": numpy.arange(1, data.shape[0] + 1), "y": y, "x": x},
        name="warped",
    )
    if grid.crs_wkt:
        array = array.rio.write_crs(grid.crs_wkt)
    array = array.rio.write_transform(Affine.from_gdal(*g))
    # The output's nodata: as given, else the source's carried over, as the tool does.
    nodata = options.get("dstnodata", options.get("srcnodata"))
    if nodata is not None and nodata != "None":
        array = array.rio.write_nodata(float(nodata.split()[0]), encoded=False)
    return array
