// What a warp's output grid, kernel and nodata are, whatever it reads and writes: shared by the
// file warp (GdalWarp.h) and the array warp (ArrayWarp.h), which run on the same GDAL warper.
#ifndef PIECEWISE_KIT_WARPOPTIONS_H
#define PIECEWISE_KIT_WARPOPTIONS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Size.h"

namespace piecewise::kit {

// The error threshold used when none is given, in source pixels. Exact mapping costs more than
// a fifth over gdalwarp's own default of 0.125 (bench/warp-gdal), so the default is the same.
constexpr double kDefaultErrorThreshold = 0.125;

struct WarpOptions {
    std::string outputType;                          // a GDAL data type name; empty: the input's
    std::string resampling = "bilinear";             // near, bilinear, cubic, cubicspline, lanczos, average, mode
    std::optional<std::array<double, 2>> resolution; // x and y, in output CRS units
    std::optional<std::array<double, 4>> extent;     // xmin ymin xmax ymax
    std::optional<Size> size;
    bool targetAligned = false;    // the extent on multiples of the resolution
    std::string sourceNodata;      // one value, or one per band; "None" for a band without one
    std::string destinationNodata; // the same; empty: the input's
    bool destinationAlpha = false;
    double workingMemoryBytes = 64.0 * 1024 * 1024;
    int32_t threads = 0; // 0: every core the memory takes
    double errorThreshold = kDefaultErrorThreshold;
    // The output's CRS as SetFromUserInput takes it (EPSG:3067, WKT, PROJ, a file naming one): the
    // model's positions are reprojected into it, and the grid is chosen in it. Empty, or the same
    // CRS as the model's, for no reprojection.
    std::string crs;
    // The model's own output CRS, read as text only, never as a file or address, since it comes
    // from a file.
    std::string modelCrs;
    // Names the output CRS of a model without one (as crs is read), without reprojecting: refused
    // beside a modelCrs, which it would contradict.
    std::string assignedCrs;
};

// The option of a warp request an error is about.
enum class WarpOption {
    Format,
    OutputType,
    Resampling,
    Resolution,
    Extent,
    Size,
    TargetAligned,
    SourceNodata,
    DestinationNodata,
    WorkingMemory,
    Threads,
    ErrorThreshold,
    Crs,
    AssignedCrs,
};

// How the kit names the option in its messages: "the output extent".
PIECEWISE_KIT_API const char* WarpOptionName(WarpOption option);

// An option of the request that cannot be used. The message is the option's name followed by
// Rest() ("the output extent" + ": xmin must be below xmax ..."), so that a caller with its own
// name for the option (a tool's flag, a keyword) can put that name before Rest() instead.
class PIECEWISE_KIT_API WarpOptionError : public Error {
public:
    WarpOptionError(WarpOption option, std::string rest);
    ~WarpOptionError() override;
    WarpOption Option() const { return about; }
    const std::string& Rest() const { return afterName; }

private:
    WarpOption about;
    std::string afterName;
};

} // namespace piecewise::kit

#endif
