// Warping one window of an output grid on its own: the window's exact source window found
// through the model's inverse, only that read, and GDAL's warper run on it with the settings a
// whole warp uses, so that the window equals, bit for bit, the same window of WarpWithGdal's
// output on the same grid at an error threshold of 0. A tile at a time, or a chunk of a grid on
// each of many workers.
#ifndef PIECEWISE_KIT_WINDOWWARP_H
#define PIECEWISE_KIT_WINDOWWARP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/WarpOptions.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

struct PixelWindow {
    int32_t column = 0;
    int32_t row = 0;
    int32_t columns = 0;
    int32_t rows = 0;
};

struct OutputGrid {
    int32_t width = 0;
    int32_t height = 0;
    std::array<double, 6> geoTransform{}; // GDAL's: the top-left corner of pixel (0, 0) at (gt0, gt3)
    std::string crsWkt;                   // empty when the output has no CRS
    int32_t bands = 0;                    // what a warp writes on it: its bands and data type
    std::string dataType;
    // The warp kernel's scale, output pixels per source pixel, the same for every window of the
    // grid: its size over the part of the source it covers. 0: found from the grid when needed,
    // at the cost of mapping the whole grid's edges.
    double kernelScaleX = 0;
    double kernelScaleY = 0;
};

// A raster in the model's input plane: a file GDAL opens, or one held in memory (only its size
// here; its samples in WindowWarpRequest).
struct WindowSource {
    std::string input; // a path; empty for samples in memory
    int32_t width = 0; // of samples in memory: the whole raster's size, bands and data type
    int32_t height = 0;
    int32_t bands = 0;
    std::string dataType;
    bool lastBandIsAlpha = false;
    bool rawVrtBands = false; // as WarpRequest's
};

// The grid WarpWithGdal chooses for the source with these options: its size, resolution,
// extent and CRS. Throws WarpOptionError for an option that cannot be used, and Error.
PIECEWISE_KIT_API OutputGrid ChooseOutputGrid(const PiecewiseXForm& forward, const WindowSource& source,
                                              const WarpOptions& options);

// The source window a warp of `window` of the grid reads: the box of the exact source positions
// of its pixels, widened by the kernel's reach, clipped to the source. None when no source pixel
// reaches the window. Throws as ChooseOutputGrid.
PIECEWISE_KIT_API std::optional<PixelWindow> SourceWindowFor(const PiecewiseXForm& forward, const WindowSource& source,
                                                             const OutputGrid& grid, const PixelWindow& window,
                                                             const WarpOptions& options);

struct WindowWarpRequest : WarpOptions {
    WindowSource source;
    // For a source in memory: the samples of `held`, a window of it that covers what
    // SourceWindowFor names, band after band ((bands, rows, columns) in C order), host byte order;
    // none when it names none.
    const void* samples = nullptr; // borrowed, read during the call only
    size_t byteCount = 0;
    PixelWindow held;
    OutputGrid grid; // its crsWkt, bands and type are not read: they come from the options and source
    PixelWindow window;
};

struct WindowWarpResult {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bands = 0;
    std::string dataType;
    std::vector<uint8_t> samples;          // band after band: (bands, rows, columns) in C order
    std::optional<PixelWindow> sourceRead; // none when the window got nodata without a read
};

// Throws WarpOptionError for an option that cannot be used, and Error for a window outside the
// grid, samples that do not match their shape or do not cover the source window, and a model
// that cannot be inverted.
PIECEWISE_KIT_API WindowWarpResult WarpWindow(const PiecewiseXForm& forward, const WindowWarpRequest& request);

} // namespace piecewise::kit

#endif
