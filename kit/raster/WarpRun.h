// Running GDAL's warper from a source dataset into a target through the model's transformer.
#ifndef PIECEWISE_KIT_WARPRUN_H
#define PIECEWISE_KIT_WARPRUN_H

#include <cstdint>
#include <string>

#include <gdal.h>

#include "piecewise/kit/WarpOptions.h"
#include "raster/GdalSession.h"
#include "raster/ModelTransformer.h"
#include "raster/SourceBounds.h"
#include "raster/WarpGrid.h"
#include "raster/WarpPlan.h"
#include "raster/WarpValidation.h"

namespace piecewise::kit {

struct WarpProgress {
    GDALProgressFunc function = nullptr; // or none
    void* argument = nullptr;
};

// The file a warp writes, for its failure messages: the output and the temporary file written.
struct WarpRunFiles {
    std::string output;
    std::string temporary;
};

// A part of the grid warped on its own into a target of its size, on one thread, from the source
// window given.
struct WarpPart {
    PixelBox destination; // in the grid
    PixelBox source;
    KernelScale scale; // the whole grid's
};

// Warps the whole grid with `threads` workers, or only `part` of it. The transformer's destination
// must be the grid's, and its threshold not yet set. The kernel's scale is the whole grid's either
// way: found here for the whole grid, given with a part. Throws Error with GDAL's first message of the session when the
// warp fails.
void RunWarp(GDALDatasetH source, GDALDatasetH target, ModelTransformer& transformer, const Grid& grid,
             const BandPlan& plan, const CheckedOptions& checked, const WarpOptions& options, int32_t threads,
             const WarpProgress& progress, const GdalSession& session, const WarpRunFiles& files = {},
             const WarpPart* part = nullptr);

} // namespace piecewise::kit

#endif
