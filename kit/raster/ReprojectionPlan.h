// Which CRS a warp's output is in, and whether the model's positions are reprojected into it.
#ifndef PIECEWISE_KIT_REPROJECTIONPLAN_H
#define PIECEWISE_KIT_REPROJECTIONPLAN_H

#include <string>

#include "piecewise/kit/WarpOptions.h"

namespace piecewise::kit {

struct WarpCrs {
    std::string outputWkt;        // empty: the output has no CRS
    std::string reprojectFromWkt; // the model's output CRS when the output is in another, else empty
};

// The output is in the options' crs when given, else in the model's CRS or the assigned one.
// A crs naming the model's own CRS reprojects nothing. Throws WarpOptionError for a CRS GDAL
// cannot read, a crs on a model without a CRS, and an assigned CRS on a model with one.
WarpCrs PlanWarpCrs(const WarpOptions& options);

} // namespace piecewise::kit

#endif
