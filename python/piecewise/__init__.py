"""Piecewise models over NumPy arrays.

A model is many small transforms, each valid on a polygon of its input plane, and a default
transform for everywhere else. Fit one to control points, read one from a triangulation or a
model file, map (N, 2) point arrays through it both ways, and warp images with it.
"""

import os

from ._piecewise import Error, Model, Piece, _warp_array, _warp_file

__all__ = ["Error", "Model", "Piece", "warp", "warp_array"]


def warp_array(image, model, width=0, height=0, threads=1, dst_alpha=False):
    """Rectifies an image array (uint8 or uint16; rows, cols[, channels]) through the model.

    The options are named after gdalwarp's: width and height (-ts; both or neither: 0 picks
    square pixels, about as many as the input has), threads (1; 0 is one per core, fewer when
    the memory is short) and dst_alpha (-dstalpha: transparent outside the input).

    The image plane has (0, 0) at the top-left corner, x along the columns and y down the rows,
    so that pixel (col, row) is centred at (col + 0.5, row + 0.5). Returns the output array and
    the six numbers that place its pixels: x = a0 col + a1 row + a2, y = a3 col + a4 row + a5.
    """
    return _warp_array(image, model, width, height, threads, dst_alpha)


def _world_file_path(image_path):
    stem, extension = os.path.splitext(image_path)
    if extension.lower() == ".png":
        return stem + ".pgw"
    return image_path + ".wld"


def warp(src_path, dst_path, model, width=0, height=0, threads=1, dst_alpha=False):
    """Rectifies a PNG file into another PNG and its world file beside it ("x.png" gets "x.pgw").

    Options as for warp_array; returns the output's affine.
    """
    affine = _warp_file(src_path, dst_path, model, width, height, threads, dst_alpha)
    a0, a1, a2, a3, a4, a5 = affine
    world = _world_file_path(os.fspath(dst_path))
    temporary = world + ".partial"
    with open(temporary, "w", encoding="ascii") as file:
        file.write("".join("%.17g\n" % value for value in (a0, a3, a1, a4, a2, a5)))
    os.replace(temporary, world)
    return affine

for _name in __all__:
    if _name in ("Error", "Model", "Piece"):
        globals()[_name].__module__ = __name__
