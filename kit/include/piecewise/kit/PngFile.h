// PNG reading and writing (libpng): grey, grey+alpha, RGB and RGBA at 8 or 16 bits.
#ifndef PWXFORM_PNGFILE_H
#define PWXFORM_PNGFILE_H

#include <string>

#include "piecewise/kit/Raster.h"
#include "piecewise/kit/Api.h"

namespace piecewise::kit {

// Palette images become RGB (RGBA with transparency), grey below 8 bits becomes 8-bit grey.
// Throws ToolError naming the file ("not a PNG file", "corrupt PNG: ...").
PIECEWISE_KIT_API Raster ReadPng(const std::string& path);
// Written to a temporary name and renamed into place. Throws ToolError.
PIECEWISE_KIT_API void WritePng(const Raster& raster, const std::string& path);

} // namespace piecewise::kit

#endif
