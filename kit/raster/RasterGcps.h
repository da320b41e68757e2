// Control points a raster carries (GeoTIFF, VRT, ...), read through GDAL.
#ifndef PIECEWISE_KIT_RASTERGCPS_H
#define PIECEWISE_KIT_RASTERGCPS_H

#include <string>

#include "formats/ControlPoints.h"
#include "piecewise/kit/Size.h"

namespace piecewise::kit {

// True for the names fit reads as rasters: .tif, .tiff and .vrt.
bool IsGcpRaster(const std::string& path);

// The GCPs as pairs from (pixel, line) to (X, Y); their CRS, when the raster names one, as a
// note. Throws Error when GDAL cannot read the raster or it carries no GCPs, and refuses what
// CheckRasterInput refuses (a VRT's raw raster bands unless rawVrtBands).
ControlPoints ReadRasterGcps(const std::string& path, bool rawVrtBands = false);

// The raster's width and height in pixels: the extent of its pixel plane. Throws Error when GDAL
// cannot read it.
Size RasterPixelSize(const std::string& path, bool rawVrtBands = false);

} // namespace piecewise::kit

#endif
