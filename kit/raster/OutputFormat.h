// The GDAL driver a file warp writes with, and what that driver can and cannot hold.
#ifndef PIECEWISE_KIT_OUTPUTFORMAT_H
#define PIECEWISE_KIT_OUTPUTFORMAT_H

#include <string>

#include <gdal.h>

#include "piecewise/kit/GdalWarp.h"

namespace piecewise::kit {

// "tif" for "a/b.TIF"; empty without an extension.
std::string ExtensionOf(const std::string& path);

// The request's format, or the one its output's extension names. Throws WarpOptionError for a
// format that is no raster driver or cannot create files, Error when the extension names none.
GDALDriverH OutputDriver(const WarpRequest& request);

// Whether the driver writes the file at once (Create), rather than copying a finished raster.
bool CreatesDirectly(GDALDriverH driver);

// Whether the driver's files hold their own georeferencing; the others get a world file and an
// .aux.xml for the CRS beside them.
bool HoldsGeoreference(GDALDriverH driver);

// Throws Error when the format cannot hold a grid of that size.
void CheckGridFitsFormat(GDALDriverH driver, int64_t width, int64_t height);

// A driver may take the name and keep the raster elsewhere (MEM holds it in memory): the file
// it leaves empty, or takes away, is no output. Throws Error.
void RequireWrittenFile(const std::string& path, const WarpRequest& request, GDALDriverH driver);

} // namespace piecewise::kit

#endif
