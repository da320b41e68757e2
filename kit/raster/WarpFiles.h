// Warping an image file into a rectified image file and its world file.
#ifndef PIECEWISE_KIT_WARPFILES_H
#define PIECEWISE_KIT_WARPFILES_H

#include <optional>
#include <string>

#include "raster/Warp.h"

namespace piecewise::kit {

struct WarpSummary {
    OutputGrid grid;
    Raster output;
    std::string worldFile;
};

// Reads the PNG, maps it through the model (inverted here), writes the PNG and its world file,
// placing neither unless both are written. threads as in WarpOptions. Throws Error.
WarpSummary WarpFile(const PiecewiseXForm& forward, const std::string& inputPath, const std::string& outputPath,
                     std::optional<Size> size, int32_t threads, bool addAlpha, bool progress);

std::string DescribeRaster(const Raster& raster);

} // namespace piecewise::kit

#endif
