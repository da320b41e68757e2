// The convex hull of the control points' sources and the share of an image it covers: beyond
// the hull a model extrapolates.
#ifndef PIECEWISE_KIT_CHECK_HULLSHARE_H
#define PIECEWISE_KIT_CHECK_HULLSHARE_H

#include <cstdint>
#include <vector>

#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Size.h"

namespace piecewise::kit {

// The hull's corners, counter-clockwise, as indices into points (points on its edges left out).
std::vector<int32_t> ConvexHull(const std::vector<Point>& points);

// The area of the hull within 0 0 to columns rows, over the image's area.
double HullShareOfImage(const std::vector<Point>& hull, Size image);

} // namespace piecewise::kit

#endif
