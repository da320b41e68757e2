/*
 * Turns Python objects into checked arrays of x, y rows and raises ArgumentError for what does not
 * fit. PointsFrom accepts or converts input, and PairsFrom runs it on both sides before joining
 * the rows. OutputFor checks but does not convert, since results written to a converted copy would
 * not reach the caller's array.
 */
#include "PointArrays.h"

#include "KindedError.h"

namespace py = pybind11;

namespace piecewise::python {

namespace {

std::string ShapeText(const py::array& array)
{
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        text += (d > 0 ? ", " : "") + std::to_string(array.shape(d));
    }
    // One dimension takes a trailing comma, as a Python tuple does: (5,) for five values, but (2,
    // 3) for two rows of three.
    return text + (array.ndim() == 1 ? ",)" : ")");
}

bool HoldsNumbers(const py::dtype& type)
{
    char kind = type.kind();
    return kind == 'f' || kind == 'i' || kind == 'u' || kind == 'b';
}

void RequirePairs(const py::array& array, const std::string& what)
{
    if (array.ndim() != 2 || array.shape(1) != 2) {
        throw ArgumentError(what + ": expected an (N, 2) array of x, y pairs, got shape " + ShapeText(array));
    }
}

} // namespace

Points PointsFrom(const py::handle& values, const std::string& what)
{
    // Already float64 in C order, so only the shape is left to check.
    if (Points::check_(values)) {
        Points same = py::reinterpret_borrow<Points>(values);
        RequirePairs(same, what);
        return same;
    }
    py::array array;
    try {
        array = py::array::ensure(values);
    } catch (const py::error_already_set&) {
    }
    if (!array) {
        PyErr_Clear();
        throw ArgumentError(what + ": not an array of numbers");
    }
    if (!HoldsNumbers(array.dtype())) {
        throw ArgumentError(what + ": expected numbers, got an array of dtype " +
                            py::str(array.dtype()).cast<std::string>());
    }
    RequirePairs(array, what);
    // Points does not ask for forcecast, so NumPy converts only under its safe casting rule: int64
    // passes, a long double wider than float64 does not.
    Points converted = Points::ensure(array);
    if (!converted) {
        PyErr_Clear();
        throw ArgumentError(what + ": cannot convert the values to float64");
    }
    return converted;
}

Points OutputFor(const py::handle& out, py::ssize_t n)
{
    if (!Points::check_(out)) {
        throw ArgumentError("out: expected a C-contiguous float64 array");
    }
    Points array = py::reinterpret_borrow<Points>(out);
    if (array.ndim() != 2 || array.shape(0) != n || array.shape(1) != 2) {
        throw ArgumentError("out: expected shape (" + std::to_string(n) + ", 2), got " + ShapeText(array));
    }
    if (!array.writeable()) {
        throw ArgumentError("out: the array is read-only");
    }
    return array;
}

std::vector<kit::PointPair> PairsFrom(const pybind11::handle& src, const pybind11::handle& dst)
{
    Points source = PointsFrom(src, "src");
    Points target = PointsFrom(dst, "dst");
    if (source.shape(0) != target.shape(0)) {
        throw ArgumentError("src and dst: " + std::to_string(source.shape(0)) + " and " +
                            std::to_string(target.shape(0)) + " points; they must pair up");
    }
    std::vector<kit::PointPair> pairs(static_cast<size_t>(source.shape(0)));
    // unchecked skips the bounds tests. PointsFrom has settled the two columns and the test above
    // the equal row counts, so each index below is in range.
    auto s = source.unchecked<2>();
    auto t = target.unchecked<2>();
    for (pybind11::ssize_t i = 0; i < source.shape(0); ++i) {
        pairs[static_cast<size_t>(i)] = {{s(i, 0), s(i, 1)}, {t(i, 0), t(i, 1)}};
    }
    return pairs;
}

} // namespace piecewise::python
