"""Piecewise models over NumPy arrays.

A model is many small transforms, each valid on a polygon of its input plane, and a default
transform for everywhere else. Fit one to control points, read one from a triangulation or a
model file, map (N, 2) point arrays through it both ways, and warp images with it.

Every failure raises :class:`Error` or one of its subclasses: :class:`FileError` (also an
``OSError``) for a file that cannot be opened, read or written, :class:`CrsError` (also a
``ValueError``) for a CRS GDAL does not know, and :class:`ArgumentError` (also a ``ValueError``)
for a value a call does not take.
"""

import collections
import numbers
import sys

import numpy

from ._piecewise import ArgumentError, CrsError, Error, FileError, Model, Piece, _check_crs, _warp_array, _warp_file
from ._version import __version__
from .check import check

__all__ = [
    "ArgumentError",
    "CrsError",
    "Error",
    "FileError",
    "Model",
    "Piece",
    "WarpSummary",
    "__version__",
    "check",
    "read_window",
    "warp",
    "warp_array",
    "warp_vector",
]

RESAMPLING = ("near", "bilinear", "cubic", "cubicspline", "lanczos", "average", "mode")


def _transform(self, xy, inverse=False, out=None, strict=False):
    """Maps x, y pairs through the model.

    Parameters
    ----------
    xy : array_like, shape (N, 2)
        The points; a masked array's masked points are not mapped and stay masked (a point with
        either coordinate masked is masked whole).
    inverse : bool
        Map through the inverse model (made once, when first needed).
    out : numpy.ndarray, optional
        A writable C-contiguous float64 (N, 2) array for the result; ``out=xy`` maps in place.
    strict : bool
        Raise :class:`Error` for a point that comes out without an image (outside every piece of
        a model whose outside is 'none'), as the tool's ``transform --strict``. NaN in stays NaN
        out either way.

    Returns
    -------
    numpy.ndarray or numpy.ma.MaskedArray, shape (N, 2)
        float64; masked where the input was.

    Raises
    ------
    ArgumentError
        For an array of another shape, values that are not numbers, or a wrong ``out``;
        refused before anything is written.
    Error
        With strict, naming the first point without an image.
    """
    if not numpy.ma.isMaskedArray(xy):
        return self._transform(xy, inverse, out, strict)
    mask = numpy.ma.getmaskarray(xy)
    if mask.ndim != 2 or mask.shape[1:] != (2,):
        return self._transform(numpy.ma.getdata(xy), inverse, out, strict)  # refused there, by shape
    masked = mask.any(axis=1)
    # Masked points go in as NaN: they are neither mapped nor counted by strict.
    points = numpy.array(numpy.ma.getdata(xy), dtype=numpy.float64, order="C")
    points[masked] = numpy.nan
    mapped = self._transform(points, inverse, out, strict)
    return numpy.ma.MaskedArray(mapped, mask=numpy.repeat(masked[:, None], 2, axis=1), copy=False)


Model.transform = _transform


def warp_array(
    image,
    model,
    width=0,
    height=0,
    threads=0,
    dst_alpha=False,
    *,
    resampling="bilinear",
    src_nodata=None,
    dst_nodata=None,
    dtype=None,
    resolution=None,
    bounds=None,
    error_threshold=None,
    dst_crs=None,
    model_crs=None,
):
    """Rectifies an image array through the model, on GDAL's warper, as warp does a file.

    The result is, sample for sample, what :func:`warp` writes for the same samples in a file
    with the same choices.

    Parameters
    ----------
    image : numpy.ndarray
        Shape (rows, cols) or (rows, cols, bands), of any dtype GDAL has a type for: uint8, int16,
        uint16, int32, uint32, int64, uint64, float32, float64, complex64, complex128 (in the
        machine's byte order). A uint8 or uint16 image of 2 or 4 bands carries its alpha last, as
        image files do.
    model : Model
    width, height : int
        The output size; both or neither (0: about as many pixels as the input has).
    threads : int
        Worker threads; 0 (the tool's default) is one per core, fewer when the memory is short.
    dst_alpha : bool
        Add an alpha band, transparent outside the input.
    resampling : str
        One of near, bilinear, cubic, cubicspline, lanczos, average, mode.
    src_nodata, dst_nodata : float, sequence of float or 'none', optional
        Nodata value(s), one or one per band; src_nodata 'none' takes every sample as data.
        dst_nodata None takes src_nodata's.
    dtype : str or numpy dtype, optional
        The output's type: a GDAL data type name (Byte, UInt16, Float32, ...) or a numpy dtype
        from the list above (None: the image's).
    resolution : float or (float, float), optional
        The output's pixel size (x, y), in the output CRS's units.
    bounds : (float, float, float, float), optional
        The output's extent: xmin, ymin, xmax, ymax.
    error_threshold : float, optional
        The approximation's error threshold, in input pixels (None: 0.125; 0: exact).
    dst_crs : str or CRS-like, optional
        The output's CRS (EPSG:3067, WKT, a PROJ string, or an object with ``to_wkt()``; None:
        the model's crs).
    model_crs : str or CRS-like, optional
        Names the CRS of a model that has none (its output side), without reprojecting; refused
        for a model with a crs. With dst_crs, the output is reprojected from it.

    Returns
    -------
    (numpy.ndarray, tuple of six floats)
        The output array, shaped as the image (with one band more for dst_alpha), and GDAL's
        six geotransform numbers that place its pixels.

    Raises
    ------
    ArgumentError
        For a value warp_array does not take, before anything is warped.
    CrsError
        For a dst_crs or model_crs GDAL does not know.
    Error
        For any other failed warp.

    Notes
    -----
    The image plane has (0, 0) at the top-left corner, x along the columns and y down the rows,
    so that pixel (col, row) is centred at (col + 0.5, row + 0.5).
    """
    checked = _warp_request(
        resampling, resolution, bounds, None, False, src_nodata, dst_nodata, None, threads, error_threshold
    )
    request = {"resampling": checked["r"]}
    if "tr" in checked:
        request["resolution"] = checked["tr"]
    if "te" in checked:
        request["bounds"] = checked["te"]
    if "srcnodata" in checked:
        request["src_nodata"] = checked["srcnodata"]
    if "dstnodata" in checked:
        request["dst_nodata"] = checked["dstnodata"]
    if "et" in checked:
        request["error_threshold"] = checked["et"]
    if dtype is not None:
        request["dst_type"] = _gdal_type(dtype)
    if dst_crs is not None:
        request["dst_crs"] = _crs_text(dst_crs)
    if model_crs is not None:
        request["a_srs"] = _crs_text(model_crs, "model_crs")
    return _warp_array(image, model, width, height, checked["threads"], dst_alpha, **request)


# numpy's types and GDAL's names for them: every type both have.
_GDAL_TYPES = {
    "uint8": "Byte",
    "uint16": "UInt16",
    "int16": "Int16",
    "uint32": "UInt32",
    "int32": "Int32",
    "uint64": "UInt64",
    "int64": "Int64",
    "float32": "Float32",
    "float64": "Float64",
    "complex64": "CFloat32",
    "complex128": "CFloat64",
}


def _gdal_type(dtype, name="dtype"):
    if isinstance(dtype, str) and dtype in _GDAL_TYPES.values():
        return dtype
    try:
        numpy_name = numpy.dtype(dtype).name
    except TypeError:
        numpy_name = None
    if numpy_name not in _GDAL_TYPES:
        raise ArgumentError(
            "%s: %r is neither a GDAL data type name (%s) nor a numpy dtype with one"
            % (name, dtype, ", ".join(_GDAL_TYPES.values()))
        )
    return _GDAL_TYPES[numpy_name]


WarpSummary = collections.namedtuple(
    "WarpSummary", ["width", "height", "bands", "data_type", "driver", "geotransform", "world_file", "side_files"]
)
WarpSummary.__doc__ = """What warp wrote: the output's size, bands, data type and driver, GDAL's six geotransform
numbers, the world file's path (None when the format carries its own georeferencing), and the
files the driver wrote beside the output (such as ENVI's .hdr or a .prj)."""


def _numbers(value, count, name):
    try:
        values = tuple(float(v) for v in value)
    except TypeError:
        raise ArgumentError("%s: expected %d numbers, got %r" % (name, count, value)) from None
    if len(values) != count:
        raise ArgumentError("%s: expected %d numbers, got %d" % (name, count, len(values)))
    return values


def _nodata_text(value, name):
    if isinstance(value, str):
        if value.lower() != "none":
            raise ArgumentError("%s: %r is not a number, a number per band, or 'none'" % (name, value))
        return "None"
    if isinstance(value, numbers.Real):
        return repr(float(value))
    try:
        return " ".join(repr(float(v)) for v in value)
    except (TypeError, ValueError):
        raise ArgumentError("%s: %r is not a number, a number per band, or 'none'" % (name, value)) from None


def _crs_text(crs, name="dst_crs"):
    # A pyproj CRS, or anything else that writes itself as WKT, is taken by its WKT.
    to_wkt = getattr(crs, "to_wkt", None)
    text = to_wkt() if callable(to_wkt) else crs
    if not isinstance(text, str):
        raise ArgumentError("%s: expected a CRS definition (EPSG:3067, WKT, a PROJ string), got %r" % (name, crs))
    _check_crs(text, name)
    return text


def _warp_request(
    resampling, resolution, bounds, size, target_aligned, src_nodata, dst_nodata, working_memory, threads,
    error_threshold
):
    """The binding's keywords for warp's choices, each checked under its own name."""
    request = {}
    if resampling not in RESAMPLING:
        raise ArgumentError("resampling: %r is not one of %s" % (resampling, ", ".join(RESAMPLING)))
    request["r"] = resampling
    if resolution is not None:
        if isinstance(resolution, numbers.Real):
            resolution = (resolution, resolution)
        resolution = _numbers(resolution, 2, "resolution")
        if not all(r > 0 for r in resolution):
            raise ArgumentError("resolution: %r; both must be above 0" % (resolution,))
        request["tr"] = resolution
    if target_aligned:
        if resolution is None:
            raise ArgumentError("target_aligned: needs resolution")
        request["tap"] = True
    if bounds is not None:
        bounds = _numbers(bounds, 4, "bounds")
        if not (bounds[0] < bounds[2] and bounds[1] < bounds[3]):
            raise ArgumentError("bounds: %r; give (xmin, ymin, xmax, ymax), xmin below xmax, ymin below ymax" % (bounds,))
        request["te"] = bounds
    if size is not None:
        try:
            width, height = (int(v) for v in size)
        except (TypeError, ValueError):
            raise ArgumentError("size: expected (width, height), got %r" % (size,)) from None
        if width <= 0 or height <= 0:
            raise ArgumentError("size: %dx%d; both must be above 0" % (width, height))
        request["ts"] = (width, height)
    if src_nodata is not None:
        request["srcnodata"] = _nodata_text(src_nodata, "src_nodata")
    if dst_nodata is not None:
        request["dstnodata"] = _nodata_text(dst_nodata, "dst_nodata")
    if working_memory is not None:
        if not (isinstance(working_memory, numbers.Real) and working_memory >= 1):
            raise ArgumentError("working_memory: %r; give megabytes, at least 1" % (working_memory,))
        request["wm"] = float(working_memory)
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral) or threads < 0:
        raise ArgumentError("threads: %r is not a count (0 means one per core)" % (threads,))
    request["threads"] = int(threads)
    if error_threshold is not None:
        if not (isinstance(error_threshold, numbers.Real) and error_threshold >= 0):
            raise ArgumentError("error_threshold: %r; give input pixels, 0 or more" % (error_threshold,))
        request["et"] = float(error_threshold)
    return request


def warp(
    src_path,
    dst_path,
    model,
    *,
    format=None,
    creation_options=None,
    dtype=None,
    resampling="bilinear",
    resolution=None,
    bounds=None,
    size=None,
    target_aligned=False,
    src_nodata=None,
    dst_nodata=None,
    dst_alpha=False,
    dst_crs=None,
    model_crs=None,
    working_memory=None,
    threads=0,
    error_threshold=None,
    progress=False,
    allow_raw_vrt=False,
):
    """Rectifies any raster GDAL reads into any format GDAL writes, on GDAL's warper.

    It warps as the tool's warp does, with the same defaults: a PNG output gets its world file
    beside it ("x.png" gets "x.pgw"), and a failed warp leaves dst_path as it was.

    Parameters
    ----------
    src_path, dst_path : str or os.PathLike
    model : Model
    format : str, optional
        A GDAL driver's short name (None: from dst_path's extension).
    creation_options : sequence of str or dict, optional
        The driver's creation options, as "NAME=VALUE" texts or a dict.
    dtype : str, optional
        A GDAL data type name (Byte, UInt16, Float32, ...; None: the input's).
    resampling : str
        One of near, bilinear, cubic, cubicspline, lanczos, average, mode.
    resolution : float or (float, float), optional
        The output's pixel size (x, y), in the output CRS's units.
    bounds : (float, float, float, float), optional
        The output's extent: xmin, ymin, xmax, ymax.
    size : (int, int), optional
        The output's width and height in pixels.
    target_aligned : bool
        Align the extent on multiples of resolution.
    src_nodata, dst_nodata : float, sequence of float or 'none', optional
        Nodata value(s), one or one per band; src_nodata 'none' ignores the input's own.
    dst_alpha : bool
        Add an alpha band, transparent outside the input.
    dst_crs : str or CRS-like, optional
        The output's CRS (EPSG:3067, WKT, a PROJ string, or an object with ``to_wkt()``, such as
        a pyproj CRS; None: the model's crs).
    model_crs : str or CRS-like, optional
        Names the CRS of a model that has none (its output side), without reprojecting; refused
        for a model with a crs. With dst_crs, the output is reprojected from it.
    working_memory : float, optional
        The warper's working memory, in megabytes (None: 64).
    threads : int
        Worker threads, each with a copy of the model; 0 (the tool's default) is one per core,
        as many as the memory takes.
    error_threshold : float, optional
        The approximation's error threshold, in input pixels (None: 0.125; 0: exact).
    progress : bool or callable, optional
        True shows the tool's progress bar on stderr when it is a terminal. A callable is called
        with the fraction done (0 to 1, rising); a false return, or an exception, cancels the warp,
        which then raises Error and leaves dst_path as it was.
    allow_raw_vrt : bool
        Let a VRT input's raw raster bands read the files they name as pixels, and its sources
        name datasets in memory, as the tool's --allow-raw-vrt (off: a VRT from elsewhere could
        read any local file, or the process's memory).

    Returns
    -------
    WarpSummary

    Raises
    ------
    ArgumentError
        For a value warp does not take, before the input is opened.
    CrsError
        For a dst_crs GDAL does not know.
    FileError
        When the input cannot be opened or the output cannot be written.
    Error
        For any other failed warp.
    """
    request = _warp_request(
        resampling, resolution, bounds, size, target_aligned, src_nodata, dst_nodata, working_memory, threads,
        error_threshold
    )
    if format is not None:
        request["of"] = format
    if creation_options is not None:
        if isinstance(creation_options, str):
            creation_options = [creation_options]
        elif isinstance(creation_options, dict):
            creation_options = ["%s=%s" % item for item in creation_options.items()]
        request["co"] = list(creation_options)
    if dtype is not None:
        request["ot"] = dtype
    if dst_alpha:
        request["dstalpha"] = True
    if allow_raw_vrt:
        request["allow_raw_vrt"] = True
    if dst_crs is not None:
        request["crs"] = _crs_text(dst_crs)
    if model_crs is not None:
        request["a_srs"] = _crs_text(model_crs, "model_crs")
    bar = None
    if callable(progress):
        request["progress"] = progress
    elif progress and sys.stderr is not None and sys.stderr.isatty():
        bar = request["progress"] = _StderrBar("warp")
    try:
        return WarpSummary(**_warp_file(src_path, dst_path, model, **request))
    finally:
        if bar is not None:
            bar.close()


class _StderrBar:
    """The tool's progress bar, drawn on stderr."""

    def __init__(self, label):
        self.label = label
        self.shown = -1

    def __call__(self, fraction):
        percent = int(100 * fraction)
        if percent > self.shown:
            self.shown = percent
            filled = percent * 40 // 100
            sys.stderr.write("\r%s [%s%s] %3d%%" % (self.label, "#" * filled, " " * (40 - filled), percent))
            sys.stderr.flush()
        return True

    def close(self):
        if self.shown >= 0:
            sys.stderr.write("\n")
            sys.stderr.flush()


from .vector import transform_geometry as _transform_geometry, warp_vector  # noqa: E402
from .window import read_window  # noqa: E402

Model.transform_geometry = _transform_geometry

for _name in ("ArgumentError", "CrsError", "Error", "FileError", "Model", "Piece", "WarpSummary"):
    globals()[_name].__module__ = __name__
