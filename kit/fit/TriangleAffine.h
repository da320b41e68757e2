// The one affine that maps a source triangle onto its target triangle (barycentric interpolation).
#ifndef PIECEWISE_KIT_TRIANGLEAFFINE_H
#define PIECEWISE_KIT_TRIANGLEAFFINE_H

#include <array>
#include <optional>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

// Coefficients c with X = c0 x + c1 y + c2, Y = c3 x + c4 y + c5, or nothing when the source
// triangle has no area or a coefficient is not a finite number.
std::optional<std::array<double, 6>> TriangleAffine(const PointPair& a, const PointPair& b, const PointPair& c);

} // namespace piecewise::kit

#endif
