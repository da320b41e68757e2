/*
 * Rectifies an in-memory raster: the samples and the requested size are checked, the model is
 * inverted, then the grid and the warp run in turn. The forward model fixes the output's extent,
 * and its inverse finds the source position of each output pixel. The result carries the affine
 * that places its samples.
 */
#include "piecewise/kit/Rectify.h"

#include <optional>
#include <utility>

#include "piecewise/kit/Error.h"
#include "raster/Warp.h"

namespace piecewise::kit {

namespace {

// The engine reads the samples as the fields describe them; a host's raster is checked first.
void CheckRaster(const Raster& image)
{
    // SampleCount is called only when this holds, so zero or negative sizes never reach it.
    bool shaped = image.width > 0 && image.height > 0 && image.channels >= 1 && image.channels <= 4 &&
                  (image.bitDepth == 8 || image.bitDepth == 16);
    size_t held = image.bitDepth == 8 ? image.samples8.size() : image.samples16.size();
    if (!shaped || held != image.SampleCount()) {
        throw Error("the image's samples do not match its size, channels and depth");
    }
}

} // namespace

Rectified Rectify(const Raster& image, const Model& forward, const RectifyOptions& options)
{
    CheckRaster(image);
    std::optional<Size> size;
    // Both zero leaves the size to GridForImage; 800 by 0 is an error.
    if (options.columns != 0 || options.rows != 0) {
        if (options.columns < 1 || options.rows < 1) {
            throw Error("the output size needs a positive number of columns and of rows");
        }
        size = Size{options.columns, options.rows};
    }
    Model inverse = forward.Inverse();
    Rectified result;
    OutputGrid grid = GridForImage(forward.XForm(), image.width, image.height, size);
    WarpOptions warp;
    warp.threads = options.threads;
    warp.addAlpha = options.addAlpha;
    warp.progress = options.progress;
    result.image = WarpRaster(image, inverse.XForm(), grid, warp);
    result.affine = grid.affine;
    return result;
}

} // namespace piecewise::kit
