"""Piecewise models over NumPy arrays.

A model is many small transforms, each valid on a polygon of its input plane, and a default
transform for everywhere else. Fit one to control points, read one from a triangulation or a
model file, map (N, 2) point arrays through it both ways, and warp images with it.
"""

import collections

from ._piecewise import Error, Model, Piece, _warp_array, _warp_file

__all__ = ["Error", "Model", "Piece", "WarpSummary", "warp", "warp_array"]


def warp_array(image, model, width=0, height=0, threads=1, dst_alpha=False):
    """Rectifies an image array (uint8 or uint16; rows, cols[, channels]) through the model.

    Arrays go through the kit's in-memory engine, not GDAL's warper (files do, see warp), so
    its output may differ from warp's in the last bit of a resampled value.

    The options are named after gdalwarp's: width and height (-ts; both or neither: 0 picks
    square pixels, about as many as the input has), threads (1; 0 is one per core, fewer when
    the memory is short) and dst_alpha (-dstalpha: transparent outside the input).

    The image plane has (0, 0) at the top-left corner, x along the columns and y down the rows,
    so that pixel (col, row) is centred at (col + 0.5, row + 0.5). Returns the output array and
    the six numbers that place its pixels: x = a0 col + a1 row + a2, y = a3 col + a4 row + a5.
    """
    return _warp_array(image, model, width, height, threads, dst_alpha)


WarpSummary = collections.namedtuple(
    "WarpSummary", ["width", "height", "bands", "data_type", "driver", "geotransform", "world_file", "side_files"]
)

# Each keyword warp takes, and the gdalwarp name it stands for.
_WARP_NAMES = {
    "of": "of", "format": "of",
    "co": "co",
    "ot": "ot",
    "r": "r", "resampling": "r",
    "tr": "tr",
    "te": "te",
    "ts": "ts",
    "tap": "tap",
    "srcnodata": "srcnodata",
    "dstnodata": "dstnodata",
    "dstalpha": "dstalpha", "dst_alpha": "dstalpha",
    "wm": "wm",
    "threads": "threads",
    "et": "et",
    "crs": "crs", "t_srs": "crs",
    "a_srs": "a_srs",
}


def _nodata_text(value):
    if value is None:
        return "None"
    if isinstance(value, str):
        return value
    if isinstance(value, (list, tuple)):
        return " ".join(_nodata_text(v) for v in value)
    return repr(float(value))


def _warp_options(options):
    width = options.pop("width", None)
    height = options.pop("height", None)
    chosen = {}
    for name, value in options.items():
        if name not in _WARP_NAMES:
            raise TypeError("warp() got an unexpected keyword argument %r" % name)
        gdal_name = _WARP_NAMES[name]
        if gdal_name in chosen:
            raise TypeError("warp(): %r given twice (under two names)" % gdal_name)
        chosen[gdal_name] = value
    if width is not None or height is not None:
        if "ts" in chosen:
            raise TypeError("warp(): give ts or width and height, not both")
        if not width and not height:
            pass  # 0 and 0, as before: the warper picks the size
        elif not width or not height:
            raise Error("width and height: give both (the output size) or neither")
        else:
            chosen["ts"] = (width, height)
    if isinstance(chosen.get("co"), str):
        chosen["co"] = [chosen["co"]]
    for name in ("srcnodata", "dstnodata"):
        if name in chosen:
            chosen[name] = _nodata_text(chosen[name])
    return chosen


def warp(src_path, dst_path, model, **options):
    """Rectifies any raster GDAL reads into any format GDAL writes, on GDAL's warper, as the
    tool's warp does: a PNG output gets its world file beside it ("x.png" gets "x.pgw").

    The keywords are gdalwarp's options: of (or format; default from dst_path's extension),
    co (a list of NAME=VALUE), ot, r (or resampling: near, bilinear (default), cubic,
    cubicspline, lanczos, average, mode), tr (xres, yres), te (xmin, ymin, xmax, ymax),
    ts (width, height; or width= and height=), tap, srcnodata and dstnodata (a number, one per
    band, or None), dstalpha (or dst_alpha), wm (megabytes), threads (1; 0 is one per core),
    et (input pixels; default 0.125, 0: exact), crs (or t_srs: the output's CRS, into which the
    model's output is reprojected; default: the model's crs) and a_srs (names the CRS of a model
    without one, without reprojecting; refused for a model with a crs).
    Unknown keywords raise TypeError; a failed warp raises Error and leaves dst_path as it was.

    Returns a WarpSummary: width, height, bands, data_type, driver, geotransform (GDAL's six
    numbers), world_file (its path, or None when the format carries its own georeferencing) and
    side_files (the files the driver wrote beside the output, such as ENVI's .hdr or a .prj).
    """
    summary = _warp_file(src_path, dst_path, model, **_warp_options(dict(options)))
    return WarpSummary(**summary)


for _name in __all__:
    if _name in ("Error", "Model", "Piece", "WarpSummary"):
        globals()[_name].__module__ = __name__
