"""GeoDataFrames and GeoSeries through a model, every segment split at the piece boundaries."""

import geopandas

from ._piecewise import Error
from .vector import _warp_geometries


def transform(data, model, inverse=False, split=True, tolerance=None, skip_failures=False):
    """A copy of a GeoDataFrame (or GeoSeries) with its geometries mapped through the model.

    Parameters
    ----------
    data : geopandas.GeoDataFrame or geopandas.GeoSeries
    model : Model
    inverse : bool
        Through the model's inverse (the result gets the model's ``input_crs``).
    split : bool
        False maps the vertices alone.
    tolerance : float, optional
        Where a piece bends lines, the largest distance from the true image, in target units.
    skip_failures : bool
        Drop the rows with a point without an image instead of raising.

    Returns
    -------
    geopandas.GeoDataFrame or geopandas.GeoSeries
        The same rows, index and columns, in the model's output CRS (``model.crs``; none when the
        model has none).

    Raises
    ------
    Error
        For a row with a point without an image, naming its index, unless ``skip_failures``.
    """
    series = data.geometry if isinstance(data, geopandas.GeoDataFrame) else data
    mapped, missing = _warp_geometries(model, list(series.values), inverse, split, tolerance)
    if missing and not skip_failures:
        raise Error("row %r: a point has no image (outside the model)" % (series.index[missing[0]],))
    crs = model.input_crs if inverse else model.crs
    new = geopandas.GeoSeries(mapped, index=series.index, crs=crs, name=series.name)
    if isinstance(data, geopandas.GeoDataFrame):
        result = data.copy()
        result = result.set_geometry(new.rename(data.geometry.name), crs=crs)
    else:
        result = new
    if missing:
        result = result.drop(series.index[missing])
    return result
