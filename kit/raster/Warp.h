// Rectifying a raster through a model: the output grid, and the tiled, threaded resampling.
//
// Pixel convention: the model's input is the image plane with (0, 0) at the top-left corner of
// the image, x along the columns and y down the rows, one unit per pixel, so that the centre of
// pixel (col, row) lies at (col + 0.5, row + 0.5). The output grid places the centre of output
// pixel (col, row) at x = a0 col + a1 row + a2, y = a3 col + a4 row + a5 (the world file's
// convention).
#ifndef PIECEWISE_KIT_WARP_H
#define PIECEWISE_KIT_WARP_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "piecewise/kit/Raster.h"
#include "piecewise/kit/Size.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

struct OutputGrid {
    int32_t width = 0;
    int32_t height = 0;
    std::array<double, 6> affine{1, 0, 0, 0, 1, 0};
};

// The grid over the bounding box of the image's outline mapped through the forward model, with
// square pixels and about as many of them as the image has, or exactly `size`. North up (rows
// running down the map's y) when the model turns the plane over, as image-to-map models do.
// Throws Error when the outline does not map to an area.
OutputGrid GridForImage(const PiecewiseXForm& forward, int32_t width, int32_t height, std::optional<Size> size);

struct WarpOptions {
    // Asked for: refused when the memory cannot take that many model copies. 0: one per core,
    // fewer when the memory is short. Never more than there are tiles; a thread the system will
    // not start leaves the work to those that started.
    int32_t threads = 1;
    bool addAlpha = false; // give an image without alpha one, transparent outside
    int32_t tileSize = 256;
    // Called as tiles finish with (done, total), from the worker threads but never two at once.
    std::function<void(int64_t, int64_t)> progress;
};

// Every output pixel centre goes through the inverse model (one clone per thread, 256 x 256
// tiles through TransformWindow with the tile's own appended affine) to the input plane and is
// sampled bilinearly there. Outside the input every sample is 0 (transparent when there is an
// alpha channel). Throws Error when the memory cannot take the output and the threads' model
// copies (saying how much is needed), or when the model or a thread fails.
Raster WarpRaster(const Raster& input, const PiecewiseXForm& inverse, const OutputGrid& grid,
                  const WarpOptions& options);

} // namespace piecewise::kit

#endif
