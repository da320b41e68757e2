// Fitting a model to control points through their thin-plate spline: the spline refined into
// triangles within a tolerance over an extent, piece 0 the spline's affine part.
#ifndef PIECEWISE_KIT_SPLINEMODELFIT_H
#define PIECEWISE_KIT_SPLINEMODELFIT_H

#include <optional>
#include <string>
#include <vector>

#include "fit/ControlPointList.h"
#include "fit/ModelBuilder.h"
#include "fit/OutsidePieces.h"
#include "fit/SplineRefinement.h"
#include "piecewise/kit/Size.h"

namespace piecewise::kit {

// A warp of the image needs its triangles within about this share of an output pixel of the
// spline; finer ones only add pieces that every load, inversion and warp pays for.
constexpr double kWarpPixelShare = 1.0 / 8;

struct SplineFitOptions {
    // Target units; 0 for kWarpPixelShare of the output pixel a warp of `image` chooses, else
    // (no image) 1e-5 of the target extent's diagonal.
    double tolerance = 0.0;
    std::optional<Box> extent; // source plane; default: the control points' box grown by 10%
    std::optional<Size> image; // the image the source points lie on, when known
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

// The tolerance of a fit that names none: kWarpPixelShare of the output pixel when the image is
// known, else 1e-5 of the diagonal of the targets and the spline's image of the extent.
double DefaultSplineTolerance(const ThinPlateSpline& spline, const std::vector<PointPair>& pairs, const Box& extent,
                              const std::optional<Size>& image);

// The text fit prints: pieces, the achieved tolerance over the extent.
std::string DescribeSplineFit(const SplineModel& fit, const ControlPoints& points);

} // namespace piecewise::kit

#endif
