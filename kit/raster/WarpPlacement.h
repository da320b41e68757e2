// The files a file warp writes, each under a temporary name until the warp has succeeded: the
// output, a scratch GeoTIFF for a driver that only copies, the driver's own side files, and
// beside a format without georeferencing its world file and an .aux.xml holding the CRS.
#ifndef PIECEWISE_KIT_WARPPLACEMENT_H
#define PIECEWISE_KIT_WARPPLACEMENT_H

#include <memory>
#include <string>

#include <gdal.h>

#include "files/SideFiles.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/GdalWarp.h"
#include "raster/WarpGrid.h"

namespace piecewise::kit {

class WarpFiles {
public:
    // Throws Error when the output is no regular file or its folder takes no new file.
    WarpFiles(const WarpRequest& request, GDALDriverH driver, bool hasCrs);
    WarpFiles(const WarpFiles&) = delete;
    WarpFiles& operator=(const WarpFiles&) = delete;

    // Where the driver writes the output.
    const std::string& OutputPath() const { return output.TemporaryPath(); }
    // Where the warper writes: the output itself, or the scratch file it is copied from.
    const std::string& TargetPath() const { return scratch ? scratch->TemporaryPath() : output.TemporaryPath(); }

    // Writes the world file and the .aux.xml, then places every file, the output last but its
    // own side files. Fills in the summary's worldFile and sideFiles. Throws Error.
    void Place(const Grid& grid, const std::string& crsWkt, WarpSummary& summary);

private:
    AtomicFile output;
    std::unique_ptr<SideFiles> sides;    // the driver's, named after the output's temporary file
    std::unique_ptr<AtomicFile> scratch; // for a driver that only copies
    std::unique_ptr<AtomicFile> world;   // for a format without georeferencing
    std::unique_ptr<AtomicFile> crsFile; // the .aux.xml, for a format without georeferencing and a CRS
};

} // namespace piecewise::kit

#endif
