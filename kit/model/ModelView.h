// Read-only views of a model's pieces for printing and export.
#ifndef PIECEWISE_KIT_MODELVIEW_H
#define PIECEWISE_KIT_MODELVIEW_H

#include <string>
#include <vector>

#include "piecewise/kit/Geometry.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// "affine", "projective", "poly2", ... ; steps joined by "+"; "empty" for a transform of no step.
std::string XFormKindText(const jxfr_XForm* xform);

// The outline (first polygon record) of a region, in ring order; empty for null.
std::vector<Point> RegionOutline(const Jmos_Region* region);

// Extent of the outlines of pieces 1 onwards; source side or destination side.
Extent RegionsExtent(const PiecewiseXForm& model, bool destination);

} // namespace piecewise::kit

#endif
