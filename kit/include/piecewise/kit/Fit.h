// Fitting a model to control points held in memory: exact affines on the Delaunay triangles of
// the source points, and a least squares default piece for everywhere else.
#ifndef PIECEWISE_KIT_FIT_H
#define PIECEWISE_KIT_FIT_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/DefaultKind.h"
#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

struct FitResult {
    Model model;
    std::vector<PointPair> points;      // the points fitted: the given ones, repeats dropped
    std::vector<Triangle> triangles;    // triangles[i - 1] is piece i; indices into points
    std::vector<Triangle> degenerate;   // triangles without area in the source, left to piece 0
    std::vector<Triangle> flat;         // pieces whose image has no area (an inverse leaves them out)
    std::vector<Triangle> folded;       // pieces whose image is turned over against the rest
    double rms = 0.0;                   // piece 0's residuals over the points
    double worst = 0.0;
    int32_t worstIndex = -1;            // into points
    std::vector<std::string> notes;     // repeats dropped and the like, one line each
};

// Throws Error for fewer than three distinct points, all source points on one line, a source
// point repeated with a different target, or too few points for the default kind (Identity is
// not fitted: it keeps points outside the triangles where they are).
PIECEWISE_KIT_API FitResult Fit(std::span<const PointPair> points, DefaultKind kind = DefaultKind::Affine);

} // namespace piecewise::kit

#endif
