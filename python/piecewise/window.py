"""One window of an output grid at a time: tiles on demand, and the chunks of a chunked warp.

A window is warped on its own: its pixels go through the model's inverse to the exact source
window they need, only that window is read, and GDAL's warper runs on it with the settings a whole
warp uses. At ``error_threshold=0`` a window equals, bit for bit, the same window of :func:`warp`
(and the tool's ``warp``) on the same grid and kernel.
"""

import collections
import os
import pickle

import numpy

from . import ArgumentError, _crs_text, _warp_request
from ._built_models import BuiltModels
from ._piecewise import _choose_grid, _source_window, _warp_window

__all__ = ["read_window"]

# GDAL's data type names and numpy's dtypes, both ways.
_NUMPY_OF_GDAL = {
    "Byte": "uint8",
    "Int8": "int8",
    "UInt16": "uint16",
    "Int16": "int16",
    "UInt32": "uint32",
    "Int32": "int32",
    "UInt64": "uint64",
    "Int64": "int64",
    "Float32": "float32",
    "Float64": "float64",
    "CFloat32": "complex64",
    "CFloat64": "complex128",
}
_GDAL_OF_NUMPY = {numpy.dtype(n): g for g, n in _NUMPY_OF_GDAL.items()}


class Grid(collections.namedtuple("Grid", "width height geotransform crs_wkt bands dtype kernel_scale")):
    """An output grid: its size in pixels, GDAL's geotransform, its CRS as WKT ('' for none), the
    bands and dtype a warp writes on it, and the warp kernel's scale, the same for all its windows
    ((0, 0): found from the grid by each window)."""


class Source:
    """What a window is warped from: a path GDAL opens, or samples in memory of a given size.

    The model's input plane is the source's pixel plane: pixel (col, row) covers (col, row) to
    (col + 1, row + 1), for a file and for an array alike.
    """

    def __init__(self, path=None, width=0, height=0, bands=0, dtype=None, last_band_is_alpha=False, nodata=None):
        self.path = path
        self.width = width
        self.height = height
        self.bands = bands
        self.dtype = dtype
        self.last_band_is_alpha = last_band_is_alpha
        self.nodata = nodata

    @classmethod
    def of_path(cls, path):
        return cls(path=os.fspath(path))

    def binding(self):
        """The source's keywords for the binding."""
        if self.path is not None:
            return {"source": self.path}
        return {
            "source": "", "shape": (self.bands, self.height, self.width), "data_type": _GDAL_OF_NUMPY[self.dtype],
            "last_band_is_alpha": self.last_band_is_alpha,
        }


def warp_options(resampling="bilinear", resolution=None, bounds=None, size=None, nodata=None, crs=None,
                 error_threshold=None, src_nodata=None):
    """The binding's warp options by the tool's names (-r, -tr, -te, -ts, -dstnodata, -t_srs, -et)."""
    request = _warp_request(resampling, resolution, bounds, size, False, src_nodata, nodata, None, 1, error_threshold)
    del request["threads"]
    if crs is not None:
        request["crs"] = _crs_text(crs, "crs")
    return request


def choose_grid(model, source, options):
    """The grid the tool's warp chooses for the source with these options, by the kit's own choice."""
    chosen = _choose_grid(model, options=options, **source.binding())
    return Grid(
        chosen["width"], chosen["height"], tuple(chosen["geotransform"]), chosen["crs_wkt"], chosen["bands"],
        numpy.dtype(_NUMPY_OF_GDAL[chosen["data_type"]]), tuple(chosen["kernel_scale"]),
    )


def _window_options(options):
    # The grid is given: the options that chose it have done their work.
    return {k: v for k, v in options.items() if k not in ("tr", "te", "ts")}


def source_window(model, source, grid, window, options):
    """The (col, row, cols, rows) source window a warp of the grid's window reads, or None."""
    return _source_window(
        model, grid.width, grid.height, grid.geotransform, grid.kernel_scale, window, options=_window_options(options),
        **source.binding()
    )


def warp_window(model, source, grid, window, options, samples=None, held=None):
    """The window warped: a (bands, rows, cols) array, and the source window read (None: none).

    A source in memory gives the samples of ``held``, a (col, row, cols, rows) window of it that
    covers what source_window names, as a (bands, rows, cols) array; None when it names none.
    """
    keywords = source.binding()
    if source.path is None and samples is not None:
        samples = numpy.ascontiguousarray(samples, dtype=source.dtype)
        keywords.update(samples=samples, held=tuple(int(v) for v in held))
    raw, data_type, shape, read = _warp_window(
        model, grid.width, grid.height, grid.geotransform, grid.kernel_scale, tuple(int(v) for v in window),
        options=_window_options(options), **keywords
    )
    return raw.view(numpy.dtype(_NUMPY_OF_GDAL[data_type])).reshape(shape), read


# The models this process has unpickled: each worker builds a model once for all the windows it
# warps.
model_of = BuiltModels(pickle.loads)


def _shape_of(shape):
    try:
        rows, columns = (int(v) for v in shape)
    except (TypeError, ValueError):
        raise ArgumentError("shape: expected (rows, cols), got %r" % (shape,)) from None
    if rows <= 0 or columns <= 0:
        raise ArgumentError("shape: %r; both must be above 0" % (shape,))
    return rows, columns


def read_window(source, model, bounds, shape, resampling="bilinear", *, nodata=None, crs=None, error_threshold=None,
                grid=None):
    """One output window warped on its own, as a NumPy array (bands, rows, cols).

    Parameters
    ----------
    source : str or os.PathLike
        A raster GDAL opens; the model maps its pixel and line.
    model : Model
    bounds : (float, float, float, float)
        The window's extent in the output CRS: xmin, ymin, xmax, ymax (the tool's -te).
    shape : (int, int)
        The window's rows and columns (the tool's -ts, which takes them the other way round).
    resampling : str
        One of near, bilinear, cubic, cubicspline, lanczos, average, mode.
    nodata : float or sequence of float, optional
        The output's nodata (the tool's -dstnodata; None: the source's).
    crs : str or CRS-like, optional
        The output's CRS (None: the model's).
    error_threshold : float, optional
        In source pixels (None: 0.125, as the tool; 0: exact).
    grid : xarray.DataArray, optional
        A grid the window is a part of, such as a :func:`piecewise.xarray.warp` result: the window
        is then that part of it, warped with the whole grid's kernel scale, and equals the same
        window of the whole, bit for bit at error_threshold 0. Without it the window is a grid of
        its own (the tool's ``warp -te bounds -ts cols rows``).

    Returns
    -------
    numpy.ndarray, shape (bands, rows, cols)
        In the source's data type; nodata where no source pixel lands. A window no source pixel
        reaches reads nothing.
    """
    rows, columns = _shape_of(shape)
    options = warp_options(resampling, bounds=bounds, size=(columns, rows), nodata=nodata, crs=crs,
                           error_threshold=error_threshold)
    where = Source.of_path(source)
    if grid is None:
        whole = choose_grid(model, where, options)
        window = (0, 0, whole.width, whole.height)
    else:
        whole, window = _part_of(grid, options["te"], rows, columns)
    return warp_window(model, where, whole, window, options)[0]


def _part_of(grid, bounds, rows, columns):
    """The grid a DataArray is on, and the window of it that bounds and shape name."""
    g = tuple(float(v) for v in grid.rio.transform().to_gdal())
    width, height = grid.rio.width, grid.rio.height
    column = (bounds[0] - g[0]) / g[1]
    row = (bounds[3] - g[3]) / g[5]
    if not (abs(column - round(column)) <= 1e-6 and abs(row - round(row)) <= 1e-6):
        raise ArgumentError("bounds: %r do not start on a pixel corner of the grid" % (tuple(bounds),))
    window = (int(round(column)), int(round(row)), columns, rows)
    if not (abs(g[0] + (window[0] + columns) * g[1] - bounds[2]) <= 1e-9 * abs(g[1]) * columns
            and abs(g[3] + (window[1] + rows) * g[5] - bounds[1]) <= 1e-9 * abs(g[5]) * rows):
        raise ArgumentError("bounds and shape: %r at %dx%d is not a window of the grid's pixels" %
                            (tuple(bounds), rows, columns))
    if window[0] < 0 or window[1] < 0 or window[0] + columns > width or window[1] + rows > height:
        raise ArgumentError("bounds: %r reach beyond the grid" % (tuple(bounds),))
    crs = grid.rio.crs
    return Grid(width, height, g, crs.to_wkt() if crs is not None else "", grid.shape[0], grid.dtype, (0, 0)), window
