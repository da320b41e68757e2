// Fitting a model to control points: Delaunay triangles of the source points, each an exact
// affine, and a least squares default piece over all points.
#ifndef PIECEWISE_KIT_CONTROLPOINTFIT_H
#define PIECEWISE_KIT_CONTROLPOINTFIT_H

#include <string>

#include "fit/ControlPointList.h"
#include "fit/ModelBuilder.h"
#include "piecewise/kit/DefaultKind.h"

namespace piecewise::kit {

// Repeated pairs are dropped first (noted in points.notes). Throws Error naming `label` for
// fewer than three points, all source points on one line, a source point repeated with a
// different target, or too few points for the default kind.
BuiltModel FitControlPoints(ControlPoints& points, DefaultKind kind, const std::string& label,
                            const OutsideOptions& outside = {});

// The text fit prints: pieces, the default piece's residuals, what happens outside.
std::string DescribeFit(const BuiltModel& built, const ControlPoints& points, DefaultKind kind);

// One line on the outside and the seam at the hull, as fit prints it.
std::string DescribeOutside(const BuiltModel& built);

// What a fit warns about folded triangles: one line, with advice; empty when none folds.
std::string FoldedWarning(const BuiltModel& built, const ControlPoints& points, bool triangleCorners);

} // namespace piecewise::kit

#endif
