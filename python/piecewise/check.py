"""Which control points are wrong: the leave-one-out error of each.

A model through the triangles or the spline passes through every control point, so its own
residuals are zero. :func:`check` leaves each point out in turn, maps its source through the fit
of the others and compares that with its target.
"""

import html

import numpy

from ._piecewise import _check

COLUMNS = (
    "line",
    "source_x",
    "source_y",
    "target_x",
    "target_y",
    "default_dx",
    "default_dy",
    "default_length",
    "loo_dx",
    "loo_dy",
    "loo_length",
    "extrapolated",
    "outlier",
    "status",
)


def _summary_html(summary):
    def number(value):
        return "nan" if value is None or value != value else "%.6g" % value

    items = [
        "method %s" % summary["method"],
        "piece 0 residuals: RMS %s, worst %s (line %d)"
        % (number(summary["default_rms"]), number(summary["default_worst"]), summary["default_worst_line"]),
        "leave-one-out errors: RMS %s, worst %s (line %d)"
        % (number(summary["loo_rms"]), number(summary["loo_worst"]), summary["loo_worst_line"]),
        "outliers: %d (%s; threshold %s)" % (summary["outliers"], summary["rule"], number(summary["threshold"])),
        "on the hull, extrapolated when left out: %d" % summary["extrapolated"],
    ]
    items += ["conflicting duplicates: %s" % conflict for conflict in summary["conflicts"]]
    if summary["hull_share"] is not None:
        items.append("the hull covers %s%% of the image" % number(100 * summary["hull_share"]))
    items += ["note: %s" % note for note in summary["notes"]]
    return "<ul>" + "".join("<li>%s</li>" % html.escape(item) for item in items) + "</ul>"


class CheckTable(dict):
    """The check's columns as NumPy arrays (without pandas), with ``summary`` beside them."""

    def __init__(self, columns, summary):
        super().__init__((name, columns[name]) for name in COLUMNS)
        self.summary = summary

    def _repr_html_(self):
        return _summary_html(self.summary)


def check(src, dst, method="triangles", default=None, outside=None, margin=None, image=None):
    """The leave-one-out check of control points, as ``pwxform check`` makes it.

    Parameters
    ----------
    src, dst : array_like, shape (N, 2)
        The control points' sources and targets.
    method : {'triangles', 'tps'}
        The fit whose leave-one-out errors are wanted.
    default, outside, margin
        As :meth:`Model.fit` takes them: piece 0, and how a point left out beyond the others'
        hull is mapped.
    image : (columns, rows), optional
        The image the sources lie on: the summary gives the share the points' hull covers.

    Returns
    -------
    pandas.DataFrame or CheckTable
        One row per control point: ``line`` (its number from 1), source, target, piece 0's
        residual (``default_dx``, ``default_dy``, ``default_length``), the leave-one-out error
        (``loo_dx``, ``loo_dy``, ``loo_length``), ``extrapolated`` (on the hull), ``outlier`` and
        ``status`` ('fitted', 'repeat', 'conflict'). A DataFrame when pandas is installed (the
        summary in ``attrs['summary']``), otherwise a dict of arrays with a ``summary``
        attribute. Both show the summary in a notebook.

    Raises
    ------
    Error
        For fewer than three distinct points, all sources on one line, or choices that do not go
        together (as :meth:`Model.fit` refuses them).
    """
    found = _check(src, dst, method=method, default=default, outside=outside, margin=margin,
                   image=None if image is None else (int(image[0]), int(image[1])))
    columns = dict(found["columns"])
    columns["status"] = numpy.array(columns["status"], dtype=object)
    summary = found["summary"]
    try:
        import pandas
    except ImportError:
        return CheckTable(columns, summary)
    return _frame(pandas, columns, summary)


def _frame(pandas, columns, summary):
    class CheckFrame(pandas.DataFrame):
        _metadata = []

        @property
        def _constructor(self):
            return pandas.DataFrame

        def _repr_html_(self):
            return _summary_html(self.attrs["summary"]) + super()._repr_html_()

    frame = CheckFrame({name: columns[name] for name in COLUMNS})
    frame.attrs["summary"] = summary
    return frame
