// The least squares similarity (Helmert: a turn, one scale and a shift) between two point lists.
#ifndef PIECEWISE_KIT_HELMERTFIT_H
#define PIECEWISE_KIT_HELMERTFIT_H

#include <array>
#include <optional>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

// X = a x - b y + c, Y = b x + a y + d with the least sum of squared distances from `to`, as
// affine coefficients {a, -b, c, b, a, d}: exact through two points. Nothing when the sources
// all coincide or the lists differ in length.
std::optional<std::array<double, 6>> FitHelmert(const std::vector<Point>& from, const std::vector<Point>& to);

} // namespace piecewise::kit

#endif
