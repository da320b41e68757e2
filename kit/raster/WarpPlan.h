// What a warp makes before it makes it: the output's bands and nodata, the model's transformer
// and what a copy of it costs, and the threads the memory takes.
#ifndef PIECEWISE_KIT_WARPPLAN_H
#define PIECEWISE_KIT_WARPPLAN_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdal.h>

#include "piecewise/kit/WarpOptions.h"
#include "piecewise/PiecewiseXForm.h"
#include "raster/GdalSession.h"
#include "raster/ModelTransformer.h"
#include "raster/WarpMemoryPlan.h"
#include "raster/WarpValidation.h"

namespace piecewise::kit {

struct BandPlan {
    int bands = 0;            // in the output
    int colourBands = 0;      // warped from the source's bands of the same number
    int sourceAlpha = 0;      // the source's alpha band, or 0
    int destinationAlpha = 0; // the output's alpha band, or 0
    GDALDataType type = GDT_Byte;
    std::vector<std::optional<double>> sourceNodata;      // per colour band; empty: none
    std::vector<std::optional<double>> destinationNodata; // per colour band; empty: none
};

// The output's bands: the source's (its last band as alpha when it is one), one more for an
// added alpha band; nodata as given, else the source's, carried over to the output as gdalwarp
// does. sourceName names the source in messages. Throws Error.
BandPlan PlanBands(GDALDatasetH source, const std::string& sourceName, const WarpOptions& options,
                   const CheckedOptions& checked);

struct PreparedTransformer {
    std::unique_ptr<ModelTransformer> transformer;
    uint64_t copyBytes = 0; // what each worker thread's own transformer state takes
};

// A transformer over the model (borrowed: it must outlive the transformer) and its inverse, and
// the reprojection into the output's CRS when it is not the model's; its failures reach `session`. Throws Error when
// the model cannot be inverted, the memory cannot take the copy or no transformation joins the CRSs.
PreparedTransformer PrepareTransformer(const PiecewiseXForm& forward, const CheckedOptions& checked,
                                       GdalSession* session);

// The threads that fit, from what the warper, the block cache, the output driver (its own
// compression workers) and each thread's model copy take. Throws Error, naming the amount
// needed, when a requested count or a single thread does not fit.
WarpThreadPlan PlanThreads(const WarpOptions& options, uint64_t copyBytes, const std::string& driverName,
                           const std::vector<std::string>& creationOptions, uint64_t outputRowBytes);

} // namespace piecewise::kit

#endif
