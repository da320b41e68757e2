/*
 * Fills in GDAL's warp options from the plan and runs the warper on the calling thread. The
 * transformer reaches GDAL as a plain pointer, directly for a whole grid or wrapped in a
 * PartTransformer for a part. The kernel scale has to be known before the error threshold is set
 * on the transformer, and both before the operation is initialised. A failure is thrown with the
 * first error the session heard.
 */
#include "raster/WarpRun.h"

#include <memory>
#include <optional>
#include <string>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdalwarper.h>

#include "piecewise/kit/Error.h"
#include "raster/PartTransformer.h"
#include "raster/WarpFailureText.h"

namespace piecewise::kit {

void RunWarp(GDALDatasetH source, GDALDatasetH target, ModelTransformer& transformer, const Grid& grid,
             const BandPlan& plan, const CheckedOptions& checked, const WarpOptions& options, int32_t threads,
             const WarpProgress& progress, const GdalSession& session, const WarpRunFiles& files, const WarpPart* part)
{
    // Measured over the whole grid, or handed in with the part, so that parts warped separately
    // use the same kernel as one full run.
    const KernelScale scale = part ? part->scale
                                   : WholeGridKernelScale(transformer, grid.width, grid.height,
                                                          GDALGetRasterXSize(source), GDALGetRasterYSize(source));
    GDALWarpOptions* warp = GDALCreateWarpOptions();
    // Frees the options and the arrays hung on them on every way out, throws included. GDAL
    // releases those arrays with its own allocator, hence CPLMalloc below.
    std::unique_ptr<GDALWarpOptions, void (*)(GDALWarpOptions*)> warpOwner(warp, GDALDestroyWarpOptions);
    warp->hSrcDS = source;
    warp->hDstDS = target;
    warp->eResampleAlg = checked.resampling;
    warp->dfWarpMemoryLimit = options.workingMemoryBytes;
    // Colour bands only: alpha is named separately below, where 0 means none.
    warp->nBandCount = plan.colourBands;
    warp->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * plan.colourBands));
    warp->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * plan.colourBands));
    for (int b = 0; b < plan.colourBands; ++b) {
        warp->panSrcBands[b] = b + 1;
        warp->panDstBands[b] = b + 1;
    }
    warp->nSrcAlphaBand = plan.sourceAlpha;
    warp->nDstAlphaBand = plan.destinationAlpha;
    if (!plan.sourceNodata.empty()) {
        warp->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double) * plan.colourBands));
        for (int b = 0; b < plan.colourBands; ++b) {
            // A band without one gets a value no sample has.
            const std::optional<double>& value = plan.sourceNodata[static_cast<size_t>(b)];
            // GDAL wants a number for each band once the array exists, so none, 0, none becomes
            // -1.79e308, 0, -1.79e308.
            warp->padfSrcNoDataReal[b] = value ? *value : -1.79e308;
        }
    }
    if (!plan.destinationNodata.empty()) {
        warp->padfDstNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double) * plan.colourBands));
        for (int b = 0; b < plan.colourBands; ++b) {
            const std::optional<double>& value = plan.destinationNodata[static_cast<size_t>(b)];
            warp->padfDstNoDataReal[b] = value ? *value : 0.0;
        }
    }
    // Makes the warper start from nodata or 0 in pixels the source does not reach, instead of
    // reading the target's present contents.
    warp->papszWarpOptions =
        CSLSetNameValue(warp->papszWarpOptions, "INIT_DEST", plan.destinationNodata.empty() ? "0" : "NO_DATA");
    // A part runs on one thread whatever `threads` says.
    warp->papszWarpOptions =
        CSLSetNameValue(warp->papszWarpOptions, "NUM_THREADS", part ? "1" : std::to_string(threads).c_str());
    SetWholeGridOptions(warp->papszWarpOptions, transformer, scale, grid.width, grid.height);
    SetErrorThreshold(transformer, options.errorThreshold);
    warp->pfnTransformer = TransformThroughModel;
    warp->pTransformerArg = &transformer;
    // Declared outside the branch because the options keep a pointer into it, so it has to live
    // until the warp has ended.
    std::optional<PartTransformer> partTransformer;
    if (part) {
        // The part's target counts its pixels from 0, 0, so the wrapper is given the box that says
        // where they lie in the grid.
        partTransformer.emplace(transformer, part->destination);
        warp->pfnTransformer = TransformPart;
        warp->pTransformerArg = &*partTransformer;
    }
    if (progress.function != nullptr) {
        warp->pfnProgress = progress.function;
        warp->pProgressArg = progress.argument;
    }

    GDALWarpOperation operation;
    // GDAL takes its own copy of the options here, so later changes to `warp` would have no
    // effect, and warpOwner still frees the original.
    if (operation.Initialize(warp) != CE_None) {
        throw Error("cannot set up the warp: " + LastGdalError("GDAL refused the options"));
    }
    // Reading and writing on this thread, where the session hears GDAL's errors.
    const CPLErr warped =
        part ? operation.WarpRegion(0, 0, part->destination.columns, part->destination.rows, part->source.column,
                                    part->source.row, part->source.columns, part->source.rows)
             : operation.ChunkAndWarpImage(0, 0, grid.width, grid.height);
    if (warped != CE_None) {
        const std::string reason = session.FirstError(LastGdalError("GDAL gave no reason"));
        // An empty output name means there is no file to speak of, so only the reason is given.
        throw Error(files.output.empty() ? "warp failed: " + reason
                                         : WarpRunFailureText(files.output, files.temporary, reason));
    }
}

} // namespace piecewise::kit
