// PNG reading and writing (libpng): grey, grey+alpha, RGB and RGBA at 8 or 16 bits.
#ifndef PWXFORM_PNGFILE_H
#define PWXFORM_PNGFILE_H

#include <string>

#include "AtomicFile.h"
#include "Raster.h"

namespace pwx {

// Palette images become RGB (RGBA with transparency), grey below 8 bits becomes 8-bit grey.
// Throws ToolError naming the file ("not a PNG file", "corrupt PNG: ..."); a size the file
// cannot hold or the memory cannot take is refused before it is allocated.
Raster ReadPng(const std::string& path);
// Written to a temporary name and renamed into place. Throws ToolError.
void WritePng(const Raster& raster, const std::string& path);
// Written into file, which the caller commits (with the command's other outputs). Throws ToolError.
void WritePng(const Raster& raster, AtomicFile& file);

} // namespace pwx

#endif
