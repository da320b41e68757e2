// Fitting a model to control points through their thin-plate spline: the spline refined into
// triangles within a tolerance over an extent, piece 0 the spline's affine part.
#ifndef PIECEWISE_KIT_SPLINEMODELFIT_H
#define PIECEWISE_KIT_SPLINEMODELFIT_H

#include <optional>
#include <string>

#include "fit/ControlPointList.h"
#include "fit/ModelBuilder.h"
#include "fit/OutsidePieces.h"
#include "fit/SplineRefinement.h"

namespace piecewise::kit {

struct SplineFitOptions {
    double tolerance = 0.0;    // target units; 0 for 1e-5 of the target extent's diagonal
    std::optional<Box> extent; // source plane; default: the control points' box grown by 10%
    OutsideOptions outside;
};

struct SplineModel {
    BuiltModel built;
    Box extent;
    double tolerance = 0.0;
    double achieved = 0.0;
    size_t vertices = 0;
    int64_t samples = 0;
};

// Repeated pairs are dropped first (noted in points.notes). Throws Error naming `label`
// for fewer than three points or more than 10,000, points on one line, an extent that does not
// overlap the points' sources, or a refinement that cannot meet the tolerance.
SplineModel FitSplineModel(ControlPoints& points, const SplineFitOptions& options, const std::string& label);

// The text fit prints: pieces, the achieved tolerance over the extent.
std::string DescribeSplineFit(const SplineModel& fit, const ControlPoints& points);

} // namespace piecewise::kit

#endif
