// Python array-likes as x, y pairs: what is accepted, and the one-line message for what is not.
#ifndef PIECEWISE_PYTHON_POINTARRAYS_H
#define PIECEWISE_PYTHON_POINTARRAYS_H

#include <string>

#include <pybind11/numpy.h>

namespace piecewise::python {

using Points = pybind11::array_t<double, pybind11::array::c_style>;

// An (N, 2) array of numbers as C-ordered doubles: a C-contiguous float64 array is the same
// object, anything else a converted copy. Throws ArgumentError naming `what` for another shape or
// for values that are not numbers (NaN is a number here).
Points PointsFrom(const pybind11::handle& values, const std::string& what);

// `out` for n points: a writable, C-contiguous (n, 2) float64 array, or ArgumentError.
Points OutputFor(const pybind11::handle& out, pybind11::ssize_t n);

} // namespace piecewise::python

#endif
