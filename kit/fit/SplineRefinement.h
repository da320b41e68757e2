// Turning a thin-plate spline into triangles: a Delaunay mesh whose vertices are the control
// points (with their exact targets) and the corners of an extent, refined where the linear
// interpolation of a triangle strays from the spline, until every triangle is within tolerance.
#ifndef PIECEWISE_KIT_SPLINEREFINEMENT_H
#define PIECEWISE_KIT_SPLINEREFINEMENT_H

#include <cstdint>
#include <vector>

#include "fit/ThinPlateSpline.h"
#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double Diagonal() const;
};

struct RefinedMesh {
    std::vector<PointPair> vertices; // the control points first, in their order
    std::vector<Triangle> triangles;
    double achieved = 0.0; // the largest distance from the spline found at the samples
    int64_t samples = 0;   // spline evaluations that measured the final triangles
};

// `controls` are the pairs the spline was fitted to. Every triangle is checked at 25 points of
// a sixth-step barycentric grid against a goal a little below `tolerance`, so that what lies
// between the samples stays within it too. Throws Error when more than `maxVertices`
// vertices would be needed.
RefinedMesh RefineSpline(const ThinPlateSpline& spline, const std::vector<PointPair>& controls, const Box& extent,
                         double tolerance, size_t maxVertices = 4000000);

} // namespace piecewise::kit

#endif
