#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Bindings.h"
#include "HeldModel.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/DefaultKind.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/ModelBytes.h"
#include "piecewise/kit/ModelWindow.h"
#include "piecewise/kit/Outside.h"
#include "piecewise/kit/PieceSteps.h"
#include "PointArrays.h"
#include "PyModel.h"
#include "QuietReports.h"

namespace py = pybind11;

namespace piecewise::python {

namespace {

// A choice named by one of `names`; the message lists them all.
template <typename Kind>
Kind ChoiceFrom(const std::string& what, const std::string& name, const std::map<std::string, Kind>& names)
{
    auto found = names.find(name);
    if (found != names.end()) {
        return found->second;
    }
    std::string known;
    for (const auto& [text, kind] : names) {
        known += (known.empty() ? "" : ", ") + text;
    }
    throw kit::Error(what + ": '" + name + "' is not one of " + known);
}

// Fits take every kind; a triangulation's default piece is never poly3, as in the tool.
kit::DefaultKind DefaultKindFrom(const std::string& name, bool withPoly3)
{
    return ChoiceFrom("default", name, kit::DefaultKindNames(true, withPoly3));
}

std::optional<kit::OutsideKind> OutsideFrom(const std::optional<std::string>& outside)
{
    if (!outside) {
        return std::nullopt;
    }
    return ChoiceFrom("outside", *outside, kit::OutsideKindNames());
}

// The signature's own default stands for "not chosen", so that it is not refused where the tool
// refuses a --default (with tps, or with outside 'none').
std::optional<kit::DefaultKind> ChosenKind(const std::string& name, const char* unchosen, bool withPoly3)
{
    if (name == unchosen) {
        return std::nullopt;
    }
    return DefaultKindFrom(name, withPoly3);
}

PyModel Fitted(const py::handle& src, const py::handle& dst, const std::string& defaultKind, const std::string& method,
               const std::optional<std::string>& outside, std::optional<double> tolerance,
               const std::optional<std::array<double, 4>>& extent, std::optional<double> margin)
{
    kit::FitOptions options;
    options.kind = ChosenKind(defaultKind, "affine", true);
    options.method = ChoiceFrom("method", method,
                                std::map<std::string, kit::FitMethod>{{"triangles", kit::FitMethod::Triangles},
                                                                      {"tps", kit::FitMethod::ThinPlateSpline}});
    options.outside = OutsideFrom(outside); // unset: the tool's skirt
    options.tolerance = tolerance;
    if (extent) {
        const std::array<double, 4>& e = *extent;
        options.extent = kit::FitExtent{e[0], e[1], e[2], e[3]};
    }
    options.margin = margin;
    Points source = PointsFrom(src, "src");
    Points target = PointsFrom(dst, "dst");
    if (source.shape(0) != target.shape(0)) {
        throw kit::Error("src and dst: " + std::to_string(source.shape(0)) + " and " + std::to_string(target.shape(0)) +
                         " points; they must pair up");
    }
    std::vector<kit::PointPair> pairs(static_cast<size_t>(source.shape(0)));
    auto s = source.unchecked<2>();
    auto t = target.unchecked<2>();
    for (py::ssize_t i = 0; i < source.shape(0); ++i) {
        pairs[static_cast<size_t>(i)] = {{s(i, 0), s(i, 1)}, {t(i, 0), t(i, 1)}};
    }
    kit::FitResult fitted;
    {
        py::gil_scoped_release unlocked;
        fitted = kit::Fit(pairs, options);
    }
    for (const std::string& warning : fitted.warnings) {
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0) {
            throw py::error_already_set();
        }
    }
    return PyModel(std::move(fitted.model));
}

PyModel FromTin(const std::filesystem::path& path, const std::string& defaultKind,
                const std::optional<std::string>& outside, std::optional<double> margin)
{
    kit::TriangulationOptions options;
    options.kind = ChosenKind(defaultKind, "identity", false);
    options.outside = OutsideFrom(outside);
    options.margin = margin;
    py::gil_scoped_release unlocked;
    return PyModel(kit::ImportTriangulationFile(path.string(), options));
}

// Maps n points from `from` into `to` (which may be the same memory) with the GIL released.
void MapPoints(ModelPool& pool, const double* from, double* to, py::ssize_t n, bool inverse)
{
    py::gil_scoped_release unlocked;
    const size_t count = static_cast<size_t>(n) * 2;
    if (from != to) {
        std::memmove(to, from, count * sizeof(double));
    }
    ModelPool::Lease copy = pool.Borrow();
    std::span<double> xy(to, count);
    if (inverse) {
        {
            // A copy makes its inverse on first use; mapping no points makes only that.
            std::lock_guard<std::mutex> quiet(QuietReportsLock());
            copy->MapInverse({});
        }
        copy->MapInverse(xy);
    } else {
        copy->Map(xy);
    }
}

Points Transformed(py::handle object, const py::handle& xy, bool inverse, const py::object& out)
{
    PyModel& self = HeldModel(object);
    Points input = PointsFrom(xy, "points");
    const py::ssize_t n = input.shape(0);
    Points output = out.is_none() ? Points({n, py::ssize_t{2}}) : OutputFor(out, n);
    if (n > 0) {
        MapPoints(*self.pool, input.data(), output.mutable_data(), n, inverse);
    }
    return output;
}

py::array_t<double> Window(py::handle object, int64_t columns, int64_t rows, int64_t firstColumn, int64_t firstRow,
                           const std::array<double, 6>& affine)
{
    PyModel& self = HeldModel(object);
    constexpr int64_t largest = std::numeric_limits<int32_t>::max();
    if (columns < 0 || rows < 0) {
        throw kit::Error("window: columns and rows cannot be negative");
    }
    if (std::max({columns, rows, std::abs(firstColumn), std::abs(firstRow)}) > largest) {
        throw kit::Error("window: columns, rows and the first column and row are 32-bit numbers");
    }
    if (columns * rows > largest) {
        throw kit::Error("window: " + std::to_string(columns * rows) + " pixels; one window holds at most " +
                         std::to_string(largest));
    }
    py::array_t<double> points({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns), py::ssize_t{2}});
    kit::WindowRect rect{static_cast<int32_t>(columns), static_cast<int32_t>(rows), static_cast<int32_t>(firstColumn),
                         static_cast<int32_t>(firstRow), affine};
    std::span<double> into(points.mutable_data(), static_cast<size_t>(points.size()));
    {
        py::gil_scoped_release unlocked;
        ModelPool::Lease copy = self.pool->Borrow();
        kit::MapWindow(*copy, rect, into);
    }
    return points;
}

py::array_t<double> RingArray(const kit::Ring& ring)
{
    py::array_t<double> array({static_cast<py::ssize_t>(ring.size()), py::ssize_t{2}});
    auto view = array.mutable_unchecked<2>();
    for (size_t k = 0; k < ring.size(); ++k) {
        view(static_cast<py::ssize_t>(k), 0) = ring[k].x;
        view(static_cast<py::ssize_t>(k), 1) = ring[k].y;
    }
    return array;
}

py::list PolygonList(const std::vector<kit::PolygonRings>& polygons)
{
    py::list list;
    for (const kit::PolygonRings& polygon : polygons) {
        py::list rings;
        for (const kit::Ring& ring : polygon) {
            rings.append(RingArray(ring));
        }
        list.append(rings);
    }
    return list;
}

py::object CoefficientArray(const std::vector<double>& values)
{
    if (values.empty()) {
        return py::none();
    }
    return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

py::list PieceList(const PyModel& self, const py::object& pieceType)
{
    py::list list;
    for (const kit::Piece& piece : self.Model().Pieces()) {
        py::list steps;
        for (const kit::PieceStep& step : kit::PieceSteps(self.Model(), piece.index)) {
            steps.append(py::make_tuple(step.kind, CoefficientArray(step.forward), CoefficientArray(step.inverse)));
        }
        py::object coefficients = steps.empty() ? py::none() : py::object(steps[0].cast<py::tuple>()[1]);
        list.append(pieceType(piece.index, piece.kind, coefficients, steps, PolygonList(piece.source),
                              PolygonList(piece.destination)));
    }
    return list;
}

std::optional<std::string> CrsOrNone(const std::string& crs)
{
    return crs.empty() ? std::nullopt : std::optional<std::string>(crs);
}

// What a model keeps of a CRS given from Python: None or "" for none.
std::string CheckedCrs(const std::optional<std::string>& crs)
{
    if (!crs || crs->empty()) {
        return {};
    }
    return kit::StorableCrs(*crs, "crs");
}

py::bytes Bytes(const PyModel& self)
{
    std::string bytes;
    {
        py::gil_scoped_release unlocked;
        bytes = kit::ModelToBytes(self.Model(), self.crs);
    }
    return py::bytes(bytes);
}

PyModel FromBytes(const py::bytes& bytes)
{
    std::string_view view = bytes; // borrowed from the bytes object, which the caller keeps
    py::gil_scoped_release unlocked;
    return PyModel(kit::ModelFromBytes(view));
}

kit::Comparison Compared(py::handle object, py::handle otherObject)
{
    const PyModel& self = HeldModel(object);
    const PyModel& other = HeldModel(otherObject);
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> quiet(QuietReportsLock());
    return self.Model().Compare(other.Model());
}

} // namespace

void BindModel(py::module_& module)
{
    // Plain records for plotting: steps are (kind, forward, inverse or None), source and
    // destination lists of polygons, each a list of (M, 2) rings, the outer ring first.
    py::object pieceType = py::module_::import("collections")
                               .attr("namedtuple")("Piece", "index kind coefficients steps source destination");
    module.attr("Piece") = pieceType;
    py::class_<PyModel>(module, "Model",
                        "A piecewise model: many small transforms, each on a polygon, and a default one.")
        .def(py::init([]() { return PyModel(kit::Model()); }), "The identity: one default piece.")
        .def_static("fit", &Fitted, py::arg("src"), py::arg("dst"), py::arg("default") = "affine",
                    py::arg("method") = "triangles", py::arg("outside") = py::none(), py::arg("tolerance") = py::none(),
                    py::arg("extent") = py::none(), py::arg("margin") = py::none(),
                    "Exact affines on the Delaunay triangles of src mapping onto dst (method 'triangles'), or on "
                    "triangles refined from their thin-plate spline within tolerance over extent (xmin, ymin, xmax, "
                    "ymax; method 'tps', piece 0 the spline's affine part), and a default piece fitted to all the "
                    "points for everywhere else. outside: 'default' (piece 0), 'nearest-side' or "
                    "'nearest-centroid' (pieces reaching margin beyond the hull with the nearest triangle's affine), "
                    "'none' (NaN). A default other than 'affine' is refused with 'tps' or 'none', as the tool "
                    "refuses --default there.")
        .def_static("from_tin", &FromTin, py::arg("path"), py::arg("default") = "identity",
                    py::arg("outside") = py::none(), py::arg("margin") = py::none(),
                    "A model read from a triangulation (tinshift) file. outside as for fit; None follows the file's "
                    "fallback_strategy, with piece 0 where it has none.")
        .def_static(
            "from_control_points",
            [](const std::filesystem::path& path, const std::string& defaultKind) {
                kit::DefaultKind kind = DefaultKindFrom(defaultKind, true);
                py::gil_scoped_release unlocked;
                kit::ControlPointFile points = kit::LoadControlPointFile(path.string());
                return PyModel(kit::Fit(points.pairs, kind).model, kit::ModelCrs{"", points.crs});
            },
            py::arg("path"), py::arg("default") = "affine",
            "A model fitted to a control point file: plain 'x y X Y' lines or a georeferencer .points file.")
        .def_static(
            "load",
            [](const std::filesystem::path& path) {
                py::gil_scoped_release unlocked;
                return PyModel(kit::Model::Load(path.string()));
            },
            py::arg("path"), "A model file, as the tool writes it.")
        .def(
            "save",
            [](py::handle object, const std::filesystem::path& path) {
                const PyModel& self = HeldModel(object);
                py::gil_scoped_release unlocked;
                kit::AtomicFile file(path.string());
                file.Write(kit::ModelToBytes(self.Model(), self.crs));
                file.Commit();
            },
            py::arg("path"), "Writes the model file; an existing file is replaced only once the new one is whole.")
        .def(
            "to_bytes", [](py::handle object) { return Bytes(HeldModel(object)); }, "The model file's bytes.")
        .def_static("from_bytes", &FromBytes, py::arg("data"), "A model from a model file's bytes.")
        .def(
            "inverse",
            [](py::handle object) {
                const PyModel& self = HeldModel(object);
                py::gil_scoped_release unlocked;
                std::lock_guard<std::mutex> quiet(QuietReportsLock());
                return PyModel(self.Model().Inverse(), self.crs.Swapped());
            },
            "The inverse model; Error names the first piece without an inverse.")
        .def(
            "same_as", [](py::handle self, py::handle other) { return Compared(self, other) == kit::Comparison::Same; },
            py::arg("other"), "Whether both have the same pieces, coefficient for coefficient.")
        .def(
            "is_inverse_of",
            [](py::handle self, py::handle other) { return Compared(self, other) == kit::Comparison::Inverse; },
            py::arg("other"), "Whether each undoes the other, piece by piece.")
        .def("__len__", [](py::handle object) { return HeldModel(object).Model().PieceCount(); })
        .def_property_readonly(
            "pieces", [pieceType](py::handle object) { return PieceList(HeldModel(object), pieceType); },
            "Every piece, the default piece first.")
        .def_property(
            "crs", [](py::handle object) { return CrsOrNone(HeldModel(object).crs.output); },
            [](py::handle object, std::optional<std::string> crs) { HeldModel(object).crs.output = CheckedCrs(crs); },
            "The CRS of the model's output (a triangulation's output_crs, a .points file's #CRS line, the "
            "GCPs' CRS, or what the model file holds), or None. Saved with the model; inverse() swaps it with "
            "input_crs. Setting it checks that GDAL knows it.")
        .def_property(
            "input_crs", [](py::handle object) { return CrsOrNone(HeldModel(object).crs.input); },
            [](py::handle object, std::optional<std::string> crs) { HeldModel(object).crs.input = CheckedCrs(crs); },
            "The CRS of the model's input (a triangulation's input_crs), or None, as for a pixel plane.")
        .def("transform", &Transformed, py::arg("xy"), py::arg("inverse") = false, py::arg("out") = py::none(),
             "Maps an (N, 2) array of x, y pairs; out=xy maps in place.")
        .def("window", &Window, py::arg("cols"), py::arg("rows"), py::arg("first_col") = 0, py::arg("first_row") = 0,
             py::arg("affine") = std::array<double, 6>{1, 0, 0, 0, 1, 0},
             "A (rows, cols, 2) array: where each pixel of the window goes, its (col, row) first taken through affine.")
        .def("__repr__",
             [](py::handle object) {
                 int32_t count = HeldModel(object).Model().PieceCount();
                 return "<piecewise.Model with " + std::to_string(count) + (count == 1 ? " piece>" : " pieces>");
             })
        .def(py::pickle(
            [](py::handle object) {
                const PyModel& self = HeldModel(object);
                return py::make_tuple(Bytes(self), CrsOrNone(self.crs.output));
            },
            [](const py::tuple& state) {
                if (state.size() != 2) {
                    throw kit::Error("cannot unpickle the model: expected its bytes and its CRS");
                }
                PyModel model = FromBytes(state[0].cast<py::bytes>());
                model.crs.output = state[1].cast<std::optional<std::string>>().value_or("");
                return model;
            }));
}

} // namespace piecewise::python
