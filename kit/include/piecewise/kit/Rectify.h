// The raster warp engine: an image rectified through a model from its image plane (pixel
// (col, row) centred at (col + 0.5, row + 0.5), y down) onto the model's output plane.
#ifndef PIECEWISE_KIT_RECTIFY_H
#define PIECEWISE_KIT_RECTIFY_H

#include <array>
#include <cstdint>
#include <functional>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/Raster.h"

namespace piecewise::kit {

struct RectifyOptions {
    int32_t columns = 0;   // the output size; 0 by 0 picks square pixels, about as many as
    int32_t rows = 0;      // the input has
    int32_t threads = 1;   // refused when the memory cannot take that many model copies; 0: one
                           // per core, fewer when the memory is short
    bool addAlpha = false; // give an image without alpha one, transparent outside the input
    // Called as tiles finish with (done, total), from worker threads but never two at once.
    std::function<void(int64_t, int64_t)> progress;
};

struct Rectified {
    Raster image;
    // Where output pixel (col, row)'s centre lies: x = a0 col + a1 row + a2,
    // y = a3 col + a4 row + a5 (a world file's six numbers). North up when the model turns the
    // plane over, as image-to-map models do.
    std::array<double, 6> affine{1, 0, 0, 0, 1, 0};
};

// Each output pixel centre goes through the inverse of `forward` and is sampled bilinearly;
// outside the input every sample is 0. Throws Error when the model cannot be inverted, maps the
// image to no area, or fails on a tile, and when the memory cannot take the output.
PIECEWISE_KIT_API Rectified Rectify(const Raster& image, const Model& forward, const RectifyOptions& options = {});

} // namespace piecewise::kit

#endif
