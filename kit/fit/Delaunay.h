// Delaunay triangulation of the source points of a control point set.
#ifndef PIECEWISE_KIT_TRIANGULATION_H
#define PIECEWISE_KIT_TRIANGULATION_H

#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

// The Delaunay triangles of the points (distinct points expected), each counter-clockwise and
// starting at its smallest index, sorted; empty when all points lie on one line.
std::vector<Triangle> DelaunayTriangles(const std::vector<Point>& points);

} // namespace piecewise::kit

#endif
