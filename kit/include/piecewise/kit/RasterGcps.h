// Control points a raster carries (GeoTIFF, VRT, ...), read through GDAL as fit reads them.
#ifndef PIECEWISE_KIT_PUBLIC_RASTERGCPS_H
#define PIECEWISE_KIT_PUBLIC_RASTERGCPS_H

#include <string>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Import.h"

namespace piecewise::kit {

// True for the names fit reads as rasters: .tif, .tiff and .vrt.
PIECEWISE_KIT_API bool IsGcpRaster(const std::string& path);

// The GCPs as pairs from (pixel, line) to (X, Y), and their CRS when the raster names one
// (checked as a "#CRS:" line is). Throws Error when GDAL cannot read the raster, it carries no
// GCPs, or GDAL does not know their CRS.
PIECEWISE_KIT_API ControlPointFile LoadRasterGcpFile(const std::string& path);

} // namespace piecewise::kit

#endif
