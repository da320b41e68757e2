// One OGR geometry through a segment splitter: the same type, curves made into lines first,
// Z and M carried over (interpolated at the new vertices).
#ifndef PIECEWISE_KIT_GEOMETRYWARP_H
#define PIECEWISE_KIT_GEOMETRYWARP_H

#include <memory>

#include <ogr_geometry.h>

#include "piecewise/kit/SegmentSplit.h"

namespace piecewise::kit {

struct GeometryWarpResult {
    std::unique_ptr<OGRGeometry> geometry; // null when some point has no image
    bool linearised = false;               // the input had curves
};

// Throws Error for a geometry type it does not know, or when the model fails.
GeometryWarpResult WarpGeometry(const SegmentSplitter& splitter, const OGRGeometry& geometry);

} // namespace piecewise::kit

#endif
