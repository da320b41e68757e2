// Control points a raster carries (GeoTIFF, VRT, ...), read through GDAL.
#ifndef PIECEWISE_KIT_RASTERGCPS_H
#define PIECEWISE_KIT_RASTERGCPS_H

#include <string>

#include "formats/ControlPoints.h"
#include "piecewise/kit/RasterGcps.h"

namespace piecewise::kit {

// The GCPs as pairs from (pixel, line) to (X, Y); their CRS, when the raster names one, as a
// note. Throws Error when GDAL cannot read the raster or it carries no GCPs.
ControlPoints ReadRasterGcps(const std::string& path);

} // namespace piecewise::kit

#endif
