// Warping any raster GDAL reads through a model into any format GDAL writes, on GDAL's warper
// with the model as its transformer.
#ifndef PIECEWISE_KIT_GDALWARP_H
#define PIECEWISE_KIT_GDALWARP_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/WarpOptions.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

struct WarpRequest : WarpOptions {
    std::string input;
    std::string output;
    std::string format;                       // a GDAL driver's short name; empty: from the extension
    std::vector<std::string> creationOptions; // NAME=VALUE
    // Told the fraction done, rising from 0 to 1, from one thread at a time (not always the
    // caller's). Returning false cancels the warp: WarpWithGdal then throws Error "warp cancelled".
    std::function<bool(double)> progress;
    bool rawVrtBands = false; // let a VRT input's raw raster bands read the files they name as pixels
};

struct WarpSummary {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bands = 0;
    std::string dataType;
    std::string driver;
    std::array<double, 6> geoTransform{};
    std::string worldFile; // empty when the format carries its own georeferencing
    // What was written beside the output: the driver's own (ENVI's .hdr, a .prj), and the .aux.xml
    // holding the CRS of a format that has no place for one (PNG, JPEG).
    std::vector<std::string> sideFiles;
    std::vector<std::string> notes; // one line each: an input beyond a spline model's mesh
    int32_t threads = 0;            // the threads the warp ran on
    std::string memoryNote;         // why fewer threads than cores, or empty
};

// The options are checked before the input is opened. Every path out leaves the output as it was
// unless the whole warp succeeded, a cancelled one too. Throws WarpOptionError for an option that
// cannot be used, and Error for everything else.
PIECEWISE_KIT_API WarpSummary WarpWithGdal(const PiecewiseXForm& forward, const WarpRequest& request);

} // namespace piecewise::kit

#endif
