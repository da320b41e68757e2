// Python array-likes as x, y pairs: what is accepted, and the one-line message for what is not.
#ifndef PIECEWISE_PYTHON_POINTARRAYS_H
#define PIECEWISE_PYTHON_POINTARRAYS_H

#include <string>
#include <vector>

#include <pybind11/numpy.h>

#include "piecewise/kit/Geometry.h"

namespace piecewise::python {

using Points = pybind11::array_t<double, pybind11::array::c_style>;

// An (N, 2) array of numbers as C-ordered doubles: a C-contiguous float64 array is the same
// object, anything else a converted copy. Throws ArgumentError naming `what` for another shape or
// for values that are not numbers (NaN is a number here).
Points PointsFrom(const pybind11::handle& values, const std::string& what);

// src and dst as control points, each row of src paired with the same row of dst. Throws
// ArgumentError as PointsFrom does, or when the two do not have as many rows.
std::vector<kit::PointPair> PairsFrom(const pybind11::handle& src, const pybind11::handle& dst);

// `out` for n points: a writable, C-contiguous (n, 2) float64 array, or ArgumentError.
Points OutputFor(const pybind11::handle& out, pybind11::ssize_t n);

} // namespace piecewise::python

#endif
