// PNG reading and writing (libpng): grey, grey+alpha, RGB and RGBA at 8 or 16 bits.
#ifndef PIECEWISE_KIT_PNGFILE_H
#define PIECEWISE_KIT_PNGFILE_H

#include <string>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Raster.h"

namespace piecewise::kit {

// Palette images become RGB (RGBA with transparency), grey below 8 bits becomes 8-bit grey.
// Throws Error naming the file ("not a PNG file", "corrupt PNG: ..."); a size the file
// cannot hold or the memory cannot take is refused before it is allocated.
PIECEWISE_KIT_API Raster ReadPng(const std::string& path);
// Written to a temporary name and renamed into place. Throws Error.
PIECEWISE_KIT_API void WritePng(const Raster& raster, const std::string& path);
// Written into file, which the caller commits (with the command's other outputs). Throws Error.
PIECEWISE_KIT_API void WritePng(const Raster& raster, AtomicFile& file);

} // namespace piecewise::kit

#endif
