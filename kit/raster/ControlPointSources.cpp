// Control point files for hosts: text files, and rasters that carry GCPs. Here rather than in
// formats, since a raster's GCPs are read through the raster side.
#include <utility>

#include "formats/ControlPoints.h"
#include "piecewise/kit/Import.h"
#include "raster/RasterGcps.h"

namespace piecewise::kit {

namespace {
// Picks the reader by the path alone. The rawVrtBands choice reaches only the raster reader; a
// text file is read the same either way.
ControlPoints ReadAny(const std::string& path, bool rawVrtBands = false)
{
    return IsGcpRaster(path) ? ReadRasterGcps(path, rawVrtBands) : ReadControlPoints(path);
}

ControlPointFile FileOf(const std::string& path, ControlPoints points, std::string crs, bool rawVrtBands = false)
{
    ControlPointFile file{std::move(points.pairs),        std::move(crs), std::move(points.lines),
                          std::move(points.notes),        std::nullopt,   std::move(points.disabledPairs),
                          std::move(points.disabledLines)};
    // Only a raster has a pixel size to give; for a text file the image stays unset.
    if (IsGcpRaster(path)) {
        file.image = RasterPixelSize(path, rawVrtBands);
    }
    return file;
}
} // namespace

ControlPointFile LoadControlPointFile(const std::string& path)
{
    ControlPoints points = ReadAny(path);
    // Read in a statement of its own, before the points are moved: as arguments of one call, the
    // two could be evaluated in either order.
    std::string crs = CheckedCrs(points, path);
    return FileOf(path, std::move(points), std::move(crs));
}

ControlPointFile LoadControlPointFile(const std::string& path, const std::string& crs)
{
    // The caller's CRS is taken as it is, and CheckedCrs is not asked about the one in the file.
    return FileOf(path, ReadAny(path), crs);
}

ControlPointFile LoadControlPointFile(const std::string& path, const ControlPointFileOptions& options)
{
    ControlPoints points = ReadAny(path, options.rawVrtBands);
    // A CRS set in the options wins even when it is empty; only an unset one falls back to the
    // file's.
    std::string crs = options.crs ? *options.crs : CheckedCrs(points, path);
    return FileOf(path, std::move(points), std::move(crs), options.rawVrtBands);
}

Size RasterSize(const std::string& path)
{
    return RasterPixelSize(path);
}

} // namespace piecewise::kit
