// How far apart the images on either side of a triangle model's hull lie: the seam a point
// crossing the hull jumps over.
#ifndef PIECEWISE_KIT_HULLJUMP_H
#define PIECEWISE_KIT_HULLJUMP_H

#include <array>
#include <vector>

#include "piecewise/kit/Geometry.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// The largest distance, at points along every hull edge of `triangles` (indices into
// `vertices`, affines[t] the affine of triangles[t]), between the image the triangle gives and
// the image the model gives just outside it, through the kit's mapping. NaN when the model
// gives no value outside; 0 without triangles. Throws Error when the model fails on the points.
double LargestHullJump(const PiecewiseXForm& model, const std::vector<PointPair>& vertices,
                       const std::vector<Triangle>& triangles, const std::vector<std::array<double, 6>>& affines);

} // namespace piecewise::kit

#endif
