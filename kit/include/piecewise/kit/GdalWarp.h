// Warping any raster GDAL reads through a model into any format GDAL writes, on GDAL's warper
// with the model as its transformer.
#ifndef PIECEWISE_KIT_GDALWARP_H
#define PIECEWISE_KIT_GDALWARP_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Size.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// The error threshold used when none is given, in source pixels. Exact mapping costs more than
// a fifth over gdalwarp's own default of 0.125 (bench/warp-gdal), so the default is the same.
constexpr double kDefaultErrorThreshold = 0.125;

struct WarpRequest {
    std::string input;
    std::string output;
    std::string format;                       // a GDAL driver's short name; empty: from the extension
    std::vector<std::string> creationOptions; // NAME=VALUE
    std::string outputType;                   // a GDAL data type name; empty: the input's
    std::string resampling = "bilinear";
    std::optional<std::array<double, 2>> resolution; // -tr
    std::optional<std::array<double, 4>> extent;     // -te xmin ymin xmax ymax
    std::optional<Size> size;                        // -ts
    bool targetAligned = false;                      // -tap
    std::string sourceNodata;                        // one value, or one per band; "None"
    std::string destinationNodata;
    bool destinationAlpha = false;
    double workingMemoryBytes = 64.0 * 1024 * 1024;
    int32_t threads = 0; // 0: every core the memory takes
    double errorThreshold = kDefaultErrorThreshold;
    // The output's CRS as SetFromUserInput takes it (EPSG:3067, WKT, PROJ, a file naming one), or
    // empty for modelCrs: the model's own output CRS, which is read as text only, never as a file
    // or address, since it comes from a file.
    std::string crs;
    std::string modelCrs;
    bool progress = false;
};

struct WarpSummary {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bands = 0;
    std::string dataType;
    std::string driver;
    std::array<double, 6> geoTransform{};
    std::string worldFile;              // empty when the format carries its own georeferencing
    std::vector<std::string> sideFiles; // what the driver wrote beside the output (ENVI's .hdr, a .prj)
    int32_t threads = 0;                // the threads the warp ran on
    std::string memoryNote;             // why fewer threads than cores, or empty
};

// Every path out leaves the output as it was unless the whole warp succeeded. Throws Error.
PIECEWISE_KIT_API WarpSummary WarpWithGdal(const PiecewiseXForm& forward, const WarpRequest& request);

} // namespace piecewise::kit

#endif
