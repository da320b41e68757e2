/*
 * Warps a PNG file into another PNG with a world file beside it, and describes rasters in words.
 * The input is read and the model inverted first, then the grid is laid out, the pixels are
 * resampled under a progress bar, and both outputs are written.
 */
#include "raster/WarpFiles.h"

#include "formats/WorldFile.h"
#include "model/ModelInverse.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/PngFile.h"
#include "text/ProgressBar.h"

namespace piecewise::kit {

std::string DescribeRaster(const Raster& raster) {
    // Indexed by the channel count, which must not exceed 4; the empty entry keeps grey at 1.
    static const char* names[5] = {"", "grey", "grey+alpha", "RGB", "RGBA"};
    return std::to_string(raster.width) + "x" + std::to_string(raster.height) + " " + names[raster.channels] + " " +
           std::to_string(raster.bitDepth) + "-bit";
}

WarpSummary WarpFile(const PiecewiseXForm& forward, const std::string& inputPath, const std::string& outputPath,
                     std::optional<Size> size, int32_t threads, bool addAlpha, bool progress) {
    Raster input = ReadPng(inputPath);
    PiecewiseXForm inverse(forward);
    if (inverse.PieceCount() != forward.PieceCount()) {
        throw Error("cannot copy the model: out of memory");
    }
    // Inverts the copy in place; the caller's forward model stays intact for GridForImage.
    InvertModel(inverse, "the model");
    WarpSummary summary;
    summary.grid = GridForImage(forward, input.width, input.height, size);
    ProgressBar bar("warp", progress && StderrIsTerminal());
    WarpOptions options;
    options.threads = threads;
    options.addAlpha = addAlpha;
    // Capturing bar by reference works because WarpRaster joins its threads before returning.
    options.progress = [&bar](int64_t done, int64_t total) { bar.Update(done, total); };
    summary.output = WarpRaster(input, inverse, summary.grid, options);
    // Both files are written in full before either is put in place, so that a failure leaves both old ones.
    summary.worldFile = WorldFilePathFor(outputPath);
    AtomicFile image(outputPath);
    AtomicFile world(summary.worldFile);
    WritePng(summary.output, image);
    world.Write(WorldFileText(summary.grid.affine));
    image.Finish();
    world.Finish();
    image.Place();
    world.Place();
    return summary;
}

} // namespace piecewise::kit
