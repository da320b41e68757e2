// Leave-one-out through the thin-plate spline in closed form: with the interpolation system
// A [w; a] = [v; 0] solved once, the spline of the others misses point i by w_i / (A^-1)_ii.
#ifndef PIECEWISE_KIT_CHECK_SPLINELEAVEONEOUT_H
#define PIECEWISE_KIT_CHECK_SPLINELEAVEONEOUT_H

#include <array>
#include <optional>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

struct SplineLeaveOneOut {
    std::vector<Point> mapped; // where the spline of the others maps point i's source
    // The spline's affine part (piece 0 of a spline fit): X = c0 x + c1 y + c2, Y = c3 x + c4 y + c5.
    std::array<double, 6> affine{};
    std::vector<Point> alsoMapped; // the spline of all the points at each of `alsoAt`
};

// Nothing when the points do not determine a spline (fewer than four, so that the others still
// determine one, all on one line, or a source repeated). `alsoAt`: points that took no part,
// mapped through the spline of all.
std::optional<SplineLeaveOneOut> SplineLeaveOneOutOf(const std::vector<PointPair>& pairs,
                                                     const std::vector<Point>& alsoAt = {});

} // namespace piecewise::kit

#endif
