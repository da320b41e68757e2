/*
 * Exposes the piecewise model to Python as the Model class, with a Piece namedtuple for its parts.
 * Arguments are checked and turned into kit types while the GIL is held, the kit's heavy work then
 * mostly runs with the GIL released, and Python objects and warnings are made once it is held
 * again. Fits, imports and loads all end in a PyModel, which holds the kit model, a pool of
 * mappers and a CRS that Python can change. Code that writes the CRS out takes it from there, not
 * from the kit model. New steps must keep this order: no Python object may be touched inside a
 * released scope.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include <sys/stat.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Bindings.h"
#include "HeldModel.h"
#include "KindedError.h"
#include "ModelDocs.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/DefaultKind.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Export.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/ModelBytes.h"
#include "piecewise/kit/ModelWindow.h"
#include "piecewise/kit/Outside.h"
#include "piecewise/kit/PieceSteps.h"
#include "PointArrays.h"
#include "PyModel.h"

namespace py = pybind11;

namespace piecewise::python {

namespace {

// A choice named by one of `names`; the message lists them all.
template <typename Kind>
Kind ChoiceFrom(const std::string& what, const std::string& name, const std::map<std::string, Kind>& names)
{
    // The match is exact, so case and spaces count: 'TPS' does not find 'tps'.
    auto found = names.find(name);
    if (found != names.end()) {
        return found->second;
    }
    // The map is sorted, so the names come out in alphabetical order whatever order they were
    // given in: method 'spline' gives "method: 'spline' is not one of tps, triangles".
    std::string known;
    for (const auto& [text, kind] : names) {
        known += (known.empty() ? "" : ", ") + text;
    }
    throw ArgumentError(what + ": '" + name + "' is not one of " + known);
}

// Fits take every kind; a triangulation's default piece is never poly3, as in the tool.
kit::DefaultKind DefaultKindFrom(const std::string& name, bool withPoly3)
{
    return ChoiceFrom("default", name, kit::DefaultKindNames(true, withPoly3));
}

// An unset choice stays unset, because the default differs by caller: a fit then takes the tool's
// skirt, a triangulation its file's own fallback. Filling in a value here would hide that
// difference from the kit.
std::optional<kit::OutsideKind> OutsideFrom(const std::optional<std::string>& outside)
{
    if (!outside) {
        return std::nullopt;
    }
    return ChoiceFrom("outside", *outside, kit::OutsideKindNames());
}

// None stands for "not chosen", as a flag left out of the tool's command line: the kit then takes
// the tool's default, and refuses a kind where the tool refuses --default (with tps, or with
// outside 'none').
std::optional<kit::DefaultKind> ChosenKind(const std::optional<std::string>& name, bool withPoly3)
{
    if (!name) {
        return std::nullopt;
    }
    return DefaultKindFrom(*name, withPoly3);
}

// fit's choices as the tool's fit takes them; what is None is left to the tool's default.
struct FitChoices {
    std::optional<std::string> defaultKind;
    // Not optional, unlike its neighbours: the bindings supply "triangles" when Python gives
    // nothing, so there is no unset state to pass on.
    std::string method;
    std::optional<std::string> outside;
    std::optional<double> tolerance;
    // Handed to kit::FitExtent in the order given; nothing here sorts or checks the four numbers.
    std::optional<std::array<double, 4>> extent;
    std::optional<double> margin;
    // For control point files None and "" differ: None leaves the file's own CRS in force, while
    // "" is a given CRS that says there is none.
    std::optional<std::string> crs;
    // Already parsed by ImageFrom, so that its calls into Python are over before the GIL is
    // released.
    std::optional<kit::Size> image;
    bool rawVrtBands = false; // from_control_points only: a VRT's raw bands may read files as pixels
};

// A positive whole number of at most INT32_MAX, the whole text.
bool PositiveWhole(std::string_view text, int32_t& value)
{
    // The digits-only test comes first because std::stoll would accept a sign, leading spaces or
    // trailing text. Ten digits make at most 9999999999, which fits a long long, so stoll cannot
    // throw out of range. Leading zeros pass within that length: "007" is 7.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    const long long parsed = std::stoll(std::string(text));
    // Ten digits can still exceed 32 bits: "2147483648" is refused here, as is "0". On failure
    // value is left as it was.
    if (parsed < 1 || parsed > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

// The tool's --image: a raster (its width and height), or COLSxROWS; and from Python, a
// (cols, rows) pair as well. A str names a raster when a file of that name exists, as the
// tool's argument does; a path object always names one.
std::optional<kit::Size> ImageFrom(const py::object& image)
{
    if (image.is_none()) {
        return std::nullopt;
    }
    const bool text = py::isinstance<py::str>(image);
    if (text || py::hasattr(image, "__fspath__")) {
        // os.fspath turns a path object into its str or bytes form and returns a str unchanged, so
        // both kinds of argument go on as one.
        py::object path = py::module_::import("os").attr("fspath")(image);
        if (!py::isinstance<py::str>(path)) {
            throw ArgumentError("image: a bytes path is not taken; give a str or os.PathLike of str");
        }
        const std::string name = path.cast<std::string>();
        struct stat info {};
        // A str is tried as a file first, so a file called "640x480" wins over the size. A path
        // object skips the test and goes to RasterSize even when nothing exists there, so the
        // error is about the raster and not about COLSxROWS.
        if (!text || stat(name.c_str(), &info) == 0) {
            py::gil_scoped_release unlocked;
            return OnFile(name, [&]() { return kit::RasterSize(name); });
        }
        kit::Size size;
        // The split is at the first x of either case: "640x480" gives 640 columns and 480 rows. In
        // "10x20x5" the rest is "20x5", which PositiveWhole refuses for its letter. With no x at
        // all the test below stops before substr is reached.
        const size_t x = name.find_first_of("xX");
        if (x == std::string::npos || !PositiveWhole(std::string_view(name).substr(0, x), size.columns) ||
            !PositiveWhole(std::string_view(name).substr(x + 1), size.rows)) {
            throw ArgumentError("image: '" + name + "' is no raster and not COLSxROWS with two positive whole numbers");
        }
        return size;
    }
    // A str is a sequence too, but it has been dealt with above, so a two-letter str does not get
    // here. Lists are taken as well as tuples.
    if (py::isinstance<py::sequence>(image) && py::len(image) == 2) {
        const py::sequence pair = py::reinterpret_borrow<py::sequence>(image);
        int32_t values[2] = {0, 0};
        for (size_t k = 0; k < 2; ++k) {
            const py::object value = pair[k];
            // Python's bool is a subclass of int, so without the second test (True, 5) would pass
            // as 1 column and 5 rows. A float such as 640.0 is refused even though it is whole.
            const bool whole = py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value);
            const long long number = whole ? value.cast<long long>() : 0;
            if (!whole || number < 1 || number > std::numeric_limits<int32_t>::max()) {
                throw ArgumentError("image: " + py::repr(image).cast<std::string>() +
                                    "; give (cols, rows), two positive whole numbers");
            }
            values[k] = static_cast<int32_t>(number);
        }
        return kit::Size{values[0], values[1]};
    }
    throw ArgumentError("image: expected a raster path, 'COLSxROWS' or (cols, rows), got " +
                        py::repr(image).cast<std::string>());
}

kit::FitOptions FitOptionsFrom(const FitChoices& choices)
{
    // Fields not assigned below keep the kit's defaults, and unset optionals are passed on unset,
    // so the kit can tell a default from an explicit choice.
    kit::FitOptions options;
    options.kind = ChosenKind(choices.defaultKind, true);
    options.method = ChoiceFrom("method", choices.method,
                                std::map<std::string, kit::FitMethod>{{"triangles", kit::FitMethod::Triangles},
                                                                      {"tps", kit::FitMethod::ThinPlateSpline}});
    options.outside = OutsideFrom(choices.outside); // unset: the tool's skirt
    options.tolerance = choices.tolerance;
    if (choices.extent) {
        const std::array<double, 4>& e = *choices.extent;
        // Built only when Python gave an extent; otherwise the option stays unset and no zeros
        // stand in for it.
        options.extent = kit::FitExtent{e[0], e[1], e[2], e[3]};
    }
    options.margin = choices.margin;
    options.image = choices.image;
    return options;
}

// What a model keeps of a CRS given from Python: None or "" for none.
std::string CheckedCrs(const std::optional<std::string>& crs)
{
    // None and "" both end as the empty string, which is how this file writes "no CRS"; CrsOrNone
    // turns it back into None on the way out.
    if (!crs || crs->empty()) {
        return {};
    }
    return kit::StorableCrs(*crs, "crs");
}

// The fit's warnings (folded triangles, images without area) as Python warnings.
void WarnOf(const kit::FitResult& fitted)
{
    for (const std::string& warning : fitted.warnings) {
        // PyErr_WarnEx returns nonzero when the warning filters turn the warning into an
        // exception. That exception is already set in Python and has to be thrown on; the warnings
        // after it are then not shown. The call needs the GIL.
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0) {
            throw py::error_already_set();
        }
    }
}

PyModel Fitted(const py::handle& src, const py::handle& dst, const FitChoices& choices)
{
    // The choices and the CRS are checked before the points are read, so a misspelt option is
    // reported without converting large arrays.
    kit::FitOptions options = FitOptionsFrom(choices);
    const kit::ModelCrs crs{"", CheckedCrs(choices.crs)};
    // PairsFrom reads Python objects and so must run before the GIL is released; the fit then
    // works on this C++ copy alone.
    const std::vector<kit::PointPair> pairs = PairsFrom(src, dst);
    kit::FitResult fitted;
    {
        // The braces end the release before WarnOf, which calls into Python.
        py::gil_scoped_release unlocked;
        fitted = kit::Fit(pairs, options);
    }
    WarnOf(fitted);
    return PyModel(std::move(fitted.model), crs);
}

// A control point file or a raster's GCPs, fitted as the tool's fit does: a given crs stands in
// for the file's own, which is then not checked.
PyModel FromControlPoints(const std::filesystem::path& path, const FitChoices& choices)
{
    kit::FitOptions options = FitOptionsFrom(choices);
    const std::string name = path.string();
    // Checked outside OnFile, since a bad crs argument is no fault of the file.
    const std::string givenCrs = CheckedCrs(choices.crs);
    kit::FitResult fitted;
    {
        py::gil_scoped_release unlocked;
        fitted = OnFile(name, [&]() {
            kit::ControlPointFileOptions reading;
            // Tests the argument and not givenCrs: crs="" still sets reading.crs, to an empty
            // text, while None leaves it unset so that the file's CRS is used.
            if (choices.crs) {
                reading.crs = givenCrs;
            }
            reading.rawVrtBands = choices.rawVrtBands;
            kit::ControlPointFile points = kit::LoadControlPointFile(name, reading);
            return kit::Fit(points, options, name);
        });
    }
    WarnOf(fitted);
    // Copied before the move. Written as two arguments of one call, their order would be
    // unspecified and the CRS could be read from a model already moved from.
    kit::ModelCrs crs = fitted.model.Crs();
    return PyModel(std::move(fitted.model), crs);
}

// As the tool's import-tin: without outside, the file's fallback_strategy, and piece 0 beyond
// it only when a default is given; without default, piece 0 has no value unless outside is
// 'default' (then the identity).
PyModel FromTin(const std::filesystem::path& path, const std::optional<std::string>& defaultKind,
                const std::optional<std::string>& outside, std::optional<double> margin)
{
    kit::TriangulationOptions options;
    // False leaves poly3 out of the names accepted here, so asking for it fails with the list of
    // the other kinds.
    options.kind = ChosenKind(defaultKind, false);
    options.outside = OutsideFrom(outside);
    options.margin = margin;
    const std::string name = path.string();
    // Stays released to the end, so the PyModel is also built without the GIL; nothing in this
    // part may use a Python object.
    py::gil_scoped_release unlocked;
    return OnFile(name, [&]() {
        kit::TriangulationImport imported = kit::ImportTriangulation(name, options);
        // Taken out before the model is moved, as in FromControlPoints.
        kit::ModelCrs crs = imported.model.Crs();
        return PyModel(std::move(imported.model), crs);
    });
}

// Points lie interleaved as x, y, so point k has its numbers at 2k and 2k + 1: point 3 is at 6 and
// 7. One NaN coordinate is enough to count the whole point.
bool HasNan(const double* xy, size_t k)
{
    return std::isnan(xy[2 * k]) || std::isnan(xy[2 * k + 1]);
}

// With strict, the first point that had a value and comes out without an image is an error.
// Points that were NaN already are not counted: NaN maps to NaN.
std::vector<size_t> NanPoints(const double* xy, size_t n)
{
    std::vector<size_t> found;
    // Indices are collected in rising order, which RequireImages relies on.
    for (size_t k = 0; k < n; ++k) {
        if (HasNan(xy, k)) {
            found.push_back(k);
        }
    }
    return found;
}

// Walks the points and the sorted list of earlier NaN points side by side, in one pass. With
// nanBefore {1} and NaN results at 1 and 2, point 1 is skipped and point 2 is the one reported.
void RequireImages(const double* mapped, size_t n, const std::vector<size_t>& nanBefore)
{
    size_t next = 0;
    for (size_t k = 0; k < n; ++k) {
        if (next < nanBefore.size() && nanBefore[next] == k) {
            // Moves on only at a match. An unsorted or repeated entry would hold the cursor back,
            // and points that were NaN from the start would be reported as errors.
            ++next;
        } else if (HasNan(mapped, k)) {
            throw kit::Error("point " + std::to_string(k) +
                             ": outside every piece of the model, it has no image (strict)");
        }
    }
}

// Maps n points from `from` into `to` (which may be the same memory) with the GIL released.
void MapPoints(ModelPool& pool, const double* from, double* to, py::ssize_t n, bool inverse, bool strict)
{
    py::gil_scoped_release unlocked;
    const size_t count = static_cast<size_t>(n) * 2;
    std::vector<size_t> nanBefore;
    if (strict) {
        // Has to run before the mapping: when from and to are the same memory, the mapper
        // overwrites the input and its NaN points can no longer be told apart.
        nanBefore = NanPoints(from, static_cast<size_t>(n));
    }
    if (from != to) {
        // The mapper works in place, so the input is first copied to the output and stays
        // unchanged itself. memmove and not memcpy, because an out array may overlap the input
        // partly.
        std::memmove(to, from, count * sizeof(double));
    }
    // Declared after unlocked and so destroyed before it: the lease ends before this thread waits
    // for the GIL, also when an exception leaves the function.
    ModelPool::Lease mapper = pool.Borrow();
    std::span<double> xy(to, count);
    if (inverse) {
        mapper->MapInverse(xy);
    } else {
        mapper->Map(xy);
    }
    if (strict) {
        // Checked after the mapping, so when this throws the output memory already holds the
        // mapped values, including those in an array the caller passed as out.
        RequireImages(to, static_cast<size_t>(n), nanBefore);
    }
}

Points Transformed(py::handle object, const py::handle& xy, bool inverse, const py::object& out, bool strict)
{
    PyModel& self = HeldModel(object);
    Points input = PointsFrom(xy, "points");
    const py::ssize_t n = input.shape(0);
    // Without out a new (n, 2) array is made; otherwise OutputFor gets the expected number of
    // points along with the caller's array.
    Points output = out.is_none() ? Points({n, py::ssize_t{2}}) : OutputFor(out, n);
    // With no points the empty output is returned without borrowing a mapper.
    if (n > 0) {
        MapPoints(*self.pool, input.data(), output.mutable_data(), n, inverse, strict);
    }
    return output;
}

py::array_t<double> Window(py::handle object, int64_t columns, int64_t rows, int64_t firstColumn, int64_t firstRow,
                           const std::array<double, 6>& affine)
{
    PyModel& self = HeldModel(object);
    constexpr int64_t largest = std::numeric_limits<int32_t>::max();
    if (columns < 0 || rows < 0) {
        throw ArgumentError("window: columns and rows cannot be negative");
    }
    // Bounds the four numbers before they are narrowed to int32_t below. The first column and row
    // may be negative, so their size is what is compared.
    if (std::max({columns, rows, std::abs(firstColumn), std::abs(firstRow)}) > largest) {
        throw ArgumentError("window: columns, rows and the first column and row are 32-bit numbers");
    }
    // Two sides that are fine alone can still be too large together: 50000 x 50000 is 2500000000
    // pixels, above 2147483647. Both factors are below 2^31 here, so the product cannot overflow
    // 64 bits. A zero side passes and gives an empty array.
    if (columns * rows > largest) {
        throw ArgumentError("window: " + std::to_string(columns * rows) + " pixels; one window holds at most " +
                            std::to_string(largest));
    }
    // Rows come first in the shape, as numpy images have them, although the arguments start with
    // columns. The last axis holds x and y.
    py::array_t<double> points({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns), py::ssize_t{2}});
    kit::WindowRect rect{static_cast<int32_t>(columns), static_cast<int32_t>(rows), static_cast<int32_t>(firstColumn),
                         static_cast<int32_t>(firstRow), affine};
    // size() counts doubles and not pixels: 3 columns by 2 rows gives 12. The pointer is taken
    // while the GIL is held, and points keeps the memory alive during the mapping.
    std::span<double> into(points.mutable_data(), static_cast<size_t>(points.size()));
    {
        py::gil_scoped_release unlocked;
        ModelPool::Lease mapper = self.pool->Borrow();
        mapper->MapWindow(rect, into);
    }
    return points;
}

py::array_t<double> RingArray(const kit::Ring& ring)
{
    // Gives an (M, 2) array of its own, so it stays valid after the model is gone. An empty ring
    // gives shape (0, 2).
    py::array_t<double> array({static_cast<py::ssize_t>(ring.size()), py::ssize_t{2}});
    // Unchecked access does no bounds tests; the loop stays inside because the shape comes from
    // the same ring.size().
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
        // A new list for each polygon, with the rings in the kit's order: callers tell the outer
        // ring from holes by position alone.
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
    // No owner is passed with the pointer, so pybind11 copies the values. That is needed, as the
    // vectors belong to steps that end with the loop in PieceList.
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
        // The first step's forward coefficients, item 1 of its (kind, forward, inverse) tuple,
        // repeated for easy access. It is the same array object as in steps, not a copy, so a
        // change through one shows in the other. A piece without steps gets None.
        py::object coefficients = steps.empty() ? py::none() : py::object(steps[0].cast<py::tuple>()[1]);
        // The arguments are positional and must follow the order of the field names given to
        // namedtuple in BindModel.
        list.append(pieceType(piece.index, piece.kind, coefficients, steps, PolygonList(piece.source),
                              PolygonList(piece.destination)));
    }
    return list;
}

std::optional<std::string> CrsOrNone(const std::string& crs)
{
    return crs.empty() ? std::nullopt : std::optional<std::string>(crs);
}

py::bytes Bytes(const PyModel& self)
{
    // The bytes are gathered in a std::string because a Python bytes object cannot be created
    // while the GIL is released; the last line copies them over.
    std::string bytes;
    {
        py::gil_scoped_release unlocked;
        bytes = kit::ModelToBytes(self.Model(), self.crs.Get());
    }
    return py::bytes(bytes);
}

// The kit's exports read the CRS from the model: a copy carries the one Python set.
kit::Model WithCurrentCrs(const PyModel& self)
{
    // Setting the CRS on the shared model instead would change it under other threads that may be
    // reading it.
    kit::Model copy(self.Model());
    copy.SetCrs(self.crs.Get());
    return copy;
}

std::string GeoJson(const PyModel& self, const std::optional<std::string>& side)
{
    std::optional<kit::RegionSide> chosen;
    if (side) {
        // Checked before the release and the model copy, so a wrong side costs nothing. None stays
        // unset and selects the one-argument call below.
        chosen = ChoiceFrom("side", *side,
                            std::map<std::string, kit::RegionSide>{{"source", kit::RegionSide::Source},
                                                                   {"destination", kit::RegionSide::Destination},
                                                                   {"both", kit::RegionSide::Both}});
    }
    py::gil_scoped_release unlocked;
    kit::Model model = WithCurrentCrs(self);
    return chosen ? kit::ToGeoJson(model, *chosen) : kit::ToGeoJson(model); // the tool's default side
}

std::string Svg(const PyModel& self, int panelSize)
{
    // Both ends are allowed: 64 and 8192 pass, 63 and 8193 do not.
    if (panelSize < 64 || panelSize > 8192) {
        throw ArgumentError("panel_size: " + std::to_string(panelSize) + " pixels; 64 to 8192, as the tool takes");
    }
    py::gil_scoped_release unlocked;
    return kit::ToSvg(self.Model(), panelSize);
}

std::string Repr(const PyModel& self)
{
    const int32_t count = self.Model().PieceCount();
    std::string text = "<piecewise.Model with " + std::to_string(count) + (count == 1 ? " piece" : " pieces");
    const kit::ModelCrs crs = self.crs.Get();
    // The CRS part appears when at least one side has one. A model of one piece and no CRS reads
    // "<piecewise.Model with 1 piece>"; with only an output CRS the text goes on with ", no CRS ->
    // " and its title.
    if (!crs.input.empty() || !crs.output.empty()) {
        text += ", " + (crs.input.empty() ? std::string("no CRS") : kit::CrsTitle(crs.input)) + " -> " +
                (crs.output.empty() ? std::string("no CRS") : kit::CrsTitle(crs.output));
    }
    return text + ">";
}

PyModel FromBytes(const py::bytes& bytes)
{
    std::string_view view = bytes; // borrowed from the bytes object, which the caller keeps
    py::gil_scoped_release unlocked;
    return PyModel(kit::ModelFromBytes(view));
}

kit::Comparison Compared(py::handle object, py::handle otherObject)
{
    // Both models are looked up while the GIL is held; the comparison then runs without it. One
    // call yields same, inverse or neither, and same_as and is_inverse_of each test for one of
    // these.
    const PyModel& self = HeldModel(object);
    const PyModel& other = HeldModel(otherObject);
    py::gil_scoped_release unlocked;
    return self.Model().Compare(other.Model());
}

} // namespace

void BindModel(py::module_& module)
{
    // Plain records for plotting: steps are (kind, forward, inverse or None), source and
    // destination lists of polygons, each a list of (M, 2) rings, the outer ring first.
    py::object pieceType = py::module_::import("collections")
                               .attr("namedtuple")("Piece", "index kind coefficients steps source destination");
    // The pieces property captures this same type, so what it returns are instances of the Piece
    // that the module shows.
    module.attr("Piece") = pieceType;
    module.def(
        "_check_crs",
        [](const std::string& definition, const std::string& context) {
            // Returns nothing to Python: the check speaks only by throwing, with context passed
            // along for the message.
            kit::CheckCrs(definition, context, kit::CrsOrigin::CommandLine);
        },
        py::arg("definition"), py::arg("context"));
    py::class_<PyModel>(module, "Model",
                        "A piecewise model: many small transforms, each on a polygon, and a default one.")
        .def(py::init([]() { return PyModel(kit::Model()); }), "The identity: one default piece.")
        .def_static(
            "fit",
            [](const py::handle& src, const py::handle& dst, const std::optional<std::string>& defaultKind,
               const std::string& method, const std::optional<std::string>& outside, std::optional<double> tolerance,
               const std::optional<std::array<double, 4>>& extent, std::optional<double> margin,
               const std::optional<std::string>& crs, const py::object& image) {
                // FitChoices is filled by position, so its field order and this list must change
                // together; rawVrtBands is left at false. The py::arg names are also matched to
                // the parameters by position. ImageFrom runs here, before Fitted, so a bad image
                // is reported ahead of a bad method.
                return Fitted(
                    src, dst,
                    FitChoices{defaultKind, method, outside, tolerance, extent, margin, crs, ImageFrom(image)});
            },
            py::arg("src"), py::arg("dst"), py::arg("default") = py::none(), py::arg("method") = "triangles",
            py::arg("outside") = py::none(), py::arg("tolerance") = py::none(), py::arg("extent") = py::none(),
            py::arg("margin") = py::none(), py::arg("crs") = py::none(), py::arg("image") = py::none(), kFitDoc)
        .def_static(
            "from_control_points",
            [](const std::filesystem::path& path, const std::optional<std::string>& defaultKind,
               const std::string& method, const std::optional<std::string>& outside, std::optional<double> tolerance,
               const std::optional<std::array<double, 4>>& extent, std::optional<double> margin,
               const std::optional<std::string>& crs, const py::object& image, bool allowRawVrt) {
                // Same list as for fit, with allow_raw_vrt as the last field. ImageFrom may open a
                // raster here, before the control points are read.
                return FromControlPoints(path, FitChoices{defaultKind, method, outside, tolerance, extent, margin, crs,
                                                          ImageFrom(image), allowRawVrt});
            },
            py::arg("path"), py::arg("default") = py::none(), py::arg("method") = "triangles",
            py::arg("outside") = py::none(), py::arg("tolerance") = py::none(), py::arg("extent") = py::none(),
            py::arg("margin") = py::none(), py::arg("crs") = py::none(), py::arg("image") = py::none(),
            py::arg("allow_raw_vrt") = false, kFromControlPointsDoc)
        .def_static("from_tin", &FromTin, py::arg("path"), py::arg("default") = py::none(),
                    py::arg("outside") = py::none(), py::arg("margin") = py::none(), kFromTinDoc)
        .def_static(
            "load",
            [](const std::filesystem::path& path) {
                // The name is taken before the release and captured by reference; the lambda runs
                // within this call, so the reference stays valid.
                const std::string name = path.string();
                py::gil_scoped_release unlocked;
                return OnFile(name, [&]() { return PyModel(kit::Model::Load(name)); });
            },
            py::arg("path"), kLoadDoc)
        .def(
            "save",
            [](py::handle object, const std::filesystem::path& path) {
                const PyModel& self = HeldModel(object);
                const std::string name = path.string();
                py::gil_scoped_release unlocked;
                OnFile(name, [&]() {
                    kit::AtomicFile file(name);
                    file.Write(kit::ModelToBytes(self.Model(), self.crs.Get()));
                    // Comes last on purpose: if making the bytes or writing them throws, Commit is
                    // not reached.
                    file.Commit();
                    // OnFile hands back what its lambda returns, so this one returns something
                    // too; the value is dropped.
                    return 0;
                });
            },
            py::arg("path"), kSaveDoc)
        .def(
            "to_bytes", [](py::handle object) { return Bytes(HeldModel(object)); }, kToBytesDoc)
        .def_static("from_bytes", &FromBytes, py::arg("data"), kFromBytesDoc)
        .def(
            "inverse",
            [](py::handle object) {
                const PyModel& self = HeldModel(object);
                py::gil_scoped_release unlocked;
                const kit::ModelCrs crs = self.crs.Get();
                // The inverse maps the output plane back to the input plane, so the two CRSs
                // change places. They come from the PyModel and thus include one set from Python.
                return PyModel(self.Model().Inverse(), crs.Swapped());
            },
            kInverseDoc)
        .def(
            "same_as", [](py::handle self, py::handle other) { return Compared(self, other) == kit::Comparison::Same; },
            py::arg("other"), kSameAsDoc)
        .def(
            "is_inverse_of",
            [](py::handle self, py::handle other) { return Compared(self, other) == kit::Comparison::Inverse; },
            py::arg("other"), kIsInverseOfDoc)
        .def("__len__", [](py::handle object) { return HeldModel(object).Model().PieceCount(); })
        .def_property_readonly(
            "pieces", [pieceType](py::handle object) { return PieceList(HeldModel(object), pieceType); },
            "list of Piece: every piece, the default piece first.")
        .def_property(
            "crs", [](py::handle object) { return CrsOrNone(HeldModel(object).crs.Get().output); },
            [](py::handle object, std::optional<std::string> crs) {
                PyModel& self = HeldModel(object);
                // CheckedCrs runs first, so a CRS it refuses raises and leaves the old one in
                // place. None removes the CRS. The input side is not touched.
                self.crs.SetOutput(CheckedCrs(crs));
            },
            kCrsDoc)
        .def_property(
            "input_crs", [](py::handle object) { return CrsOrNone(HeldModel(object).crs.Get().input); },
            [](py::handle object, std::optional<std::string> crs) {
                PyModel& self = HeldModel(object);
                // The counterpart for the input side, with the same check and the same meaning of
                // None.
                self.crs.SetInput(CheckedCrs(crs));
            },
            "str or None: the CRS of the model's input (a triangulation's input_crs), or None, as for a pixel "
            "plane.")
        .def("_transform", &Transformed, py::arg("xy"), py::arg("inverse") = false, py::arg("out") = py::none(),
             py::arg("strict") = false)
        .def("window", &Window, py::arg("cols"), py::arg("rows"), py::arg("first_col") = 0, py::arg("first_row") = 0,
             py::arg("affine") = std::array<double, 6>{1, 0, 0, 0, 1, 0}, kWindowDoc)
        .def(
            "to_geojson",
            [](py::handle object, const std::optional<std::string>& side) { return GeoJson(HeldModel(object), side); },
            py::arg("side") = py::none(), kToGeoJsonDoc)
        .def(
            "to_svg", [](py::handle object, int panelSize) { return Svg(HeldModel(object), panelSize); },
            py::arg("panel_size") = 480, kToSvgDoc)
        .def(
            "to_tin_json",
            [](py::handle object, bool dropDefault) {
                kit::TinExportOptions options;
                options.dropDefault = dropDefault;
                // The option as a Python caller writes it, so that text built from it names the
                // keyword and not a command-line flag.
                options.dropOption = "drop_default=True";
                // The export gets a copy with the current CRS. Unlike to_geojson, this runs with
                // the GIL held throughout.
                return kit::ToTriangulation(WithCurrentCrs(HeldModel(object)), options).json;
            },
            py::arg("drop_default") = false,
            "to_tin_json(self, drop_default: bool = False) -> str\n\nThe model as a PROJ tinshift triangulation "
            "file, as pwxform export-tin writes it; piecewise.Error for what the file cannot express exactly.")
        .def(
            "to_tin",
            [](py::handle object, const std::filesystem::path& path, bool dropDefault) {
                kit::TinExportOptions options;
                options.dropDefault = dropDefault;
                options.dropOption = "drop_default=True";
                // The text is complete before WriteFileAtomically is entered, so a model that
                // cannot be expressed throws before the file is touched.
                kit::WriteFileAtomically(path.string(),
                                         kit::ToTriangulation(WithCurrentCrs(HeldModel(object)), options).json);
            },
            py::arg("path"), py::arg("drop_default") = false,
            "to_tin(self, path: str | os.PathLike, drop_default: bool = False) -> None\n\nWrites to_tin_json() to the "
            "file, "
            "replacing it only once the whole file is written.")
        .def("__repr__", [](py::handle object) { return Repr(HeldModel(object)); })
        .def(py::pickle(
            [](py::handle object) {
                const PyModel& self = HeldModel(object);
                // The output CRS travels beside the bytes as its own item; the loading side
                // expects exactly these two, in this order.
                return py::make_tuple(Bytes(self), CrsOrNone(self.crs.Get().output));
            },
            [](const py::tuple& state) {
                if (state.size() != 2) {
                    throw kit::Error("cannot unpickle the model: expected its bytes and its CRS");
                }
                // The temporary bytes object lives until the end of this statement, which covers
                // the view FromBytes takes of it.
                PyModel model = FromBytes(state[0].cast<py::bytes>());
                // Sets the output CRS over whatever the bytes gave. None becomes "", the reverse
                // of CrsOrNone when the state was made.
                model.crs.SetOutput(state[1].cast<std::optional<std::string>>().value_or(""));
                return model;
            }));
}

} // namespace piecewise::python
