// piecewise.check's engine: the kit's leave-one-out check of control points, its rows as NumPy
// columns and its summary as a dict (python/piecewise/check.py makes the table of them).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "Bindings.h"
#include "KindedError.h"
#include "piecewise/kit/Check.h"
#include "piecewise/kit/DefaultKind.h"
#include "piecewise/kit/Outside.h"
#include "PointArrays.h"

namespace piecewise::python {

namespace py = pybind11;

namespace {

template <typename Kind>
Kind Chosen(const std::string& what, const std::string& name, const std::map<std::string, Kind>& names)
{
    // Lookup is exact and case-sensitive. An unknown name throws instead of falling back to a
    // default.
    auto it = names.find(name);
    if (it != names.end()) {
        return it->second;
    }
    // The map iterates in sorted key order, so the message lists names alphabetically: method
    // "foo" gives "method: 'foo' is not one of tps, triangles".
    std::string known;
    for (const auto& [text, kind] : names) {
        known += (known.empty() ? "" : ", ") + text;
    }
    throw ArgumentError(what + ": '" + name + "' is not one of " + known);
}

// These strings are what Python sees in the status column, so changing one changes the result for
// callers.
const char* StatusName(kit::CheckStatus status)
{
    switch (status) {
    case kit::CheckStatus::Repeat:
        return "repeat";
    case kit::CheckStatus::Conflict:
        return "conflict";
    case kit::CheckStatus::Disabled:
        return "disabled";
    // Fitted leaves the switch for the return below, which also gives every path a value. With no
    // default label, a compiler can warn when a new status is not handled here.
    case kit::CheckStatus::Fitted:
        break;
    }
    return "fitted";
}

// Value is named by the caller because it cannot be deduced; Get is deduced from the lambda.
// Creating the array needs the GIL. No rows give an array of length 0.
template <typename Value, typename Get>
py::array_t<Value> Column(const std::vector<kit::CheckRow>& rows, Get get)
{
    py::array_t<Value> column(static_cast<py::ssize_t>(rows.size()));
    // The unchecked accessor skips bounds tests; the index stays in range because the array was
    // sized from the same rows.
    auto out = column.template mutable_unchecked<1>();
    for (size_t i = 0; i < rows.size(); ++i) {
        out(static_cast<py::ssize_t>(i)) = get(rows[i]);
    }
    return column;
}

// Turns the Python arguments into kit options, runs the check, and spreads its rows over equally
// long columns. An absent default, outside or image leaves that field of CheckOptions as
// constructed.
py::dict Checked(const py::handle& src, const py::handle& dst, const std::string& method,
                 const std::optional<std::string>& defaultKind, const std::optional<std::string>& outside,
                 const std::optional<double>& margin, const std::optional<std::array<int32_t, 2>>& image)
{
    kit::CheckOptions options;
    options.fit.method = Chosen("method", method,
                                std::map<std::string, kit::FitMethod>{{"triangles", kit::FitMethod::Triangles},
                                                                      {"tps", kit::FitMethod::ThinPlateSpline}});
    if (defaultKind) {
        options.fit.kind = Chosen("default", *defaultKind, kit::DefaultKindNames(true, true));
    }
    if (outside) {
        options.fit.outside = Chosen("outside", *outside, kit::OutsideKindNames());
    }
    // Passed on as an optional, so None stays distinct from a margin of 0.
    options.fit.margin = margin;
    if (image) {
        // The two numbers keep the caller's order: image=(640, 480) becomes Size{640, 480}.
        options.image = kit::Size{(*image)[0], (*image)[1]};
    }
    // This reads Python objects, so it has to come before the GIL is released; the check then
    // works on the pairs alone.
    const std::vector<kit::PointPair> pairs = PairsFrom(src, dst);
    kit::CheckResult result;
    {
        // Other Python threads can run during the check. The block's end takes the GIL back, also
        // when Check throws, before any dict or array is touched; no Python object may be used
        // inside it.
        py::gil_scoped_release unlocked;
        result = kit::Check(pairs, options);
    }
    // Borrowed from result, which lives until the function returns; the columns below copy their
    // values out of it.
    const std::vector<kit::CheckRow>& rows = result.rows;
    py::dict columns;
    columns["line"] = Column<int64_t>(rows, [](const kit::CheckRow& r) { return r.line; });
    columns["source_x"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.pair.source.x; });
    columns["source_y"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.pair.source.y; });
    columns["target_x"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.pair.target.x; });
    columns["target_y"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.pair.target.y; });
    columns["default_dx"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.defaultResidual.x; });
    columns["default_dy"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.defaultResidual.y; });
    columns["default_length"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.defaultLength; });
    columns["loo_dx"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.leaveOneOut.x; });
    columns["loo_dy"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.leaveOneOut.y; });
    columns["loo_length"] = Column<double>(rows, [](const kit::CheckRow& r) { return r.leaveOneOutLength; });
    columns["extrapolated"] = Column<bool>(rows, [](const kit::CheckRow& r) { return r.extrapolated; });
    columns["outlier"] = Column<bool>(rows, [](const kit::CheckRow& r) { return r.outlier; });
    // Status is text, so it goes into a plain list instead of through Column, in the same row
    // order as the arrays.
    py::list status;
    for (const kit::CheckRow& r : rows) {
        status.append(StatusName(r.status));
    }
    columns["status"] = status;
    const kit::CheckSummary& m = result.summary;
    py::dict summary;
    // Echoes the caller's text, which Chosen has already accepted.
    summary["method"] = method;
    summary["default_rms"] = m.defaultRms;
    summary["default_worst"] = m.defaultWorst;
    summary["default_worst_line"] = m.defaultWorstLine;
    summary["loo_rms"] = m.leaveOneOutRms;
    summary["loo_worst"] = m.leaveOneOutWorst;
    summary["loo_worst_line"] = m.leaveOneOutWorstLine;
    summary["median"] = m.median;
    summary["scaled_mad"] = m.scaledMad;
    summary["threshold"] = m.threshold;
    summary["outliers"] = m.outliers;
    summary["extrapolated"] = m.extrapolated;
    summary["conflicts"] = m.conflicts;
    // Both branches are wrapped as py::object because the conditional needs one common type; an
    // absent share becomes None.
    summary["hull_share"] = m.hullShare ? py::object(py::float_(*m.hullShare)) : py::object(py::none());
    summary["rule"] = result.rule;
    summary["notes"] = result.notes;
    py::dict out;
    out["columns"] = columns;
    out["summary"] = summary;
    return out;
}

} // namespace

void BindCheck(py::module_& module)
{
    // The py::arg entries pair with Checked's parameters by position, so both must keep the same
    // order. None for an optional argument arrives as an empty optional.
    module.def("_check", &Checked, py::arg("src"), py::arg("dst"), py::arg("method") = "triangles",
               py::arg("default") = py::none(), py::arg("outside") = py::none(), py::arg("margin") = py::none(),
               py::arg("image") = py::none(),
               "_check(src, dst, method='triangles', default=None, outside=None, margin=None, image=None)\n\n"
               "The leave-one-out check of control points as columns and a summary; use piecewise.check.");
}

} // namespace piecewise::python
