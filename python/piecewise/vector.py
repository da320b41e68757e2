"""Vector data through a model: OGR files, and shapely geometries.

Every segment is split where it crosses a piece boundary, as ``pwxform warp-vector`` does, so
that lines and polygon edges follow the model exactly; the results agree with the tool's vertex
for vertex.
"""

import os

from ._piecewise import ArgumentError, Error, _warp_vector_file, _warp_wkbs


def _strings(value, name):
    if value is None:
        return []
    if isinstance(value, str):
        return [value]
    try:
        items = list(value)
    except TypeError:
        raise ArgumentError("%s: expected a string or a list of strings, got %r" % (name, value)) from None
    if not all(isinstance(item, str) for item in items):
        raise ArgumentError("%s: expected strings, got %r" % (name, value))
    return items


def _options(value, name):
    # {"NAME": "VALUE"} or ["NAME=VALUE", ...]
    if isinstance(value, dict):
        return ["%s=%s" % (key, item) for key, item in value.items()]
    return _strings(value, name)


def _crs_text(crs):
    if crs is None:
        return ""
    to_wkt = getattr(crs, "to_wkt", None)
    text = to_wkt() if callable(to_wkt) else crs
    if not isinstance(text, str):
        raise ArgumentError("crs: expected a CRS definition (EPSG:3067, WKT, a PROJ string), got %r" % (crs,))
    return text


def warp_vector(
    src,
    dst,
    model,
    *,
    format=None,
    layers=None,
    layer_name=None,
    layer_options=None,
    dataset_options=None,
    where=None,
    select=None,
    skip_failures=False,
    overwrite=False,
    inverse=False,
    split=True,
    tolerance=None,
    crs=None,
):
    """Maps the layers of any vector file OGR reads into any format OGR writes, as ``pwxform warp-vector``.

    Parameters
    ----------
    src, dst : str or os.PathLike
        The input, and the output (replaced whole once it is written; an existing one stays as
        it was when the warp fails).
    model : Model
    format : str, optional
        OGR driver short name (``-f``); by default from ``dst``'s extension.
    layers : list of str, optional
        The layers to map; by default every layer.
    layer_name : str, optional
        The output layer's name (``-nln``; one layer only).
    layer_options, dataset_options : dict or list of "NAME=VALUE", optional
        ``-lco`` and ``-dsco``.
    where : str, optional
        Attribute filter (``-where``).
    select : list of str, optional
        The fields kept (``-select``); by default all.
    skip_failures : bool
        Drop a feature with a point that has no image, and count it, instead of raising.
    overwrite : bool
        Replace ``dst`` when it exists.
    inverse : bool
        Through the model's inverse.
    split : bool
        Split segments at the piece boundaries (False: the vertices alone, ``--no-split``).
    tolerance : float, optional
        Where a piece bends lines, the largest distance from the true image, in target units.
    crs : str or pyproj.CRS, optional
        The output's CRS; by default the model's ``crs``.

    Returns
    -------
    dict
        ``driver``, ``layers`` (each a dict of ``name``, ``features``, ``skipped``,
        ``made_invalid``, ``linearised``), ``notes`` and ``files``.
    """
    return _warp_vector_file(
        os.fspath(src),
        os.fspath(dst),
        model,
        format=format or "",
        layers=_strings(layers, "layers"),
        layer_name=layer_name or "",
        layer_options=_options(layer_options, "layer_options"),
        dataset_options=_options(dataset_options, "dataset_options"),
        where=where or "",
        select=_strings(select, "select"),
        skip_failures=bool(skip_failures),
        overwrite=bool(overwrite),
        inverse=bool(inverse),
        split=bool(split),
        tolerance=tolerance,
        crs=_crs_text(crs),
    )


def _shapely():
    try:
        import shapely.wkb
    except ImportError:
        raise Error("transform_geometry needs shapely (Debian: python3-shapely)") from None
    return shapely.wkb


def _warp_geometries(model, geometries, inverse=False, split=True, tolerance=None):
    """Shapely geometries (None kept) through the model; None where a point has no image."""
    wkb = _shapely()
    present = [index for index, geometry in enumerate(geometries) if geometry is not None]
    mapped = _warp_wkbs(
        model, [wkb.dumps(geometries[i]) for i in present], inverse=inverse, split=split, tolerance=tolerance
    )
    result = [None] * len(geometries)
    for index, data in zip(present, mapped):
        result[index] = None if data is None else wkb.loads(data)
    return result, [index for index, data in zip(present, mapped) if data is None]


def transform_geometry(self, geometry, inverse=False, split=True, tolerance=None):
    """Maps a shapely geometry through the model, every segment split at the piece boundaries.

    Parameters
    ----------
    geometry : shapely geometry
        Any type; Z carries over (interpolated at the new vertices).
    inverse : bool
        Through the model's inverse.
    split : bool
        False maps the vertices alone.
    tolerance : float, optional
        Where a piece bends lines, the largest distance from the true image, in target units.

    Returns
    -------
    shapely geometry
        A new geometry of the same type.

    Raises
    ------
    Error
        When a point has no image (outside a model whose outside is 'none').
    """
    result, missing = _warp_geometries(self, [geometry], inverse, split, tolerance)
    if missing:
        raise Error("a point of the geometry has no image (outside the model)")
    return result[0]
