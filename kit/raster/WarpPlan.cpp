/*
 * Settles what a warp needs before any pixel is computed. PlanBands reads the source's bands and
 * turns them into the output's layout, type and nodata. PrepareTransformer pairs the caller's
 * model with an inverted copy and reports what each thread's state costs. PlanThreads takes that
 * cost, adds the other claims on memory and asks PlanWarpThreads for a count that fits.
 */
#include "raster/WarpPlan.h"

#include <algorithm>
#include <thread>

#include "model/ModelInverse.h"
#include "piecewise/kit/Error.h"
#include "raster/Memory.h"
#include "raster/Reprojection.h"

namespace piecewise::kit {

BandPlan PlanBands(GDALDatasetH source, const std::string& sourceName, const WarpOptions& options,
                   const CheckedOptions& checked)
{
    BandPlan plan;
    const int count = GDALGetRasterCount(source);
    if (count < 1) {
        throw Error(sourceName + ": the raster has no bands");
    }
    GDALRasterBandH last = GDALGetRasterBand(source, count);
    // A lone band is warped as colour even when it is marked as alpha. An RGBA source gives
    // sourceAlpha 4, colourBands 3 and destinationAlpha 4. An RGB source with an added alpha gives
    // colourBands 3, bands 4 and destinationAlpha 4.
    plan.sourceAlpha = count > 1 && GDALGetRasterColorInterpretation(last) == GCI_AlphaBand ? count : 0;
    plan.colourBands = plan.sourceAlpha != 0 ? count - 1 : count;
    plan.bands = count;
    if (plan.sourceAlpha != 0) {
        plan.destinationAlpha = count;
    } else if (options.destinationAlpha) {
        plan.bands = count + 1;
        plan.destinationAlpha = count + 1;
    }
    // Without a requested type the first band's type serves for the whole output, whatever the
    // other bands have.
    plan.type =
        checked.outputType != GDT_Unknown ? checked.outputType : GDALGetRasterDataType(GDALGetRasterBand(source, 1));
    plan.sourceNodata =
        NodataForBands(checked.sourceNodata, plan.colourBands, options.sourceNodata, WarpOption::SourceNodata);
    plan.destinationNodata = NodataForBands(checked.destinationNodata, plan.colourBands, options.destinationNodata,
                                            WarpOption::DestinationNodata);
    // Nodata given by the caller replaces the source's for all bands; the two are not mixed.
    if (plan.sourceNodata.empty()) {
        for (int b = 1; b <= plan.colourBands; ++b) {
            int has = FALSE;
            double value = GDALGetRasterNoDataValue(GDALGetRasterBand(source, b), &has);
            plan.sourceNodata.push_back(has ? std::optional<double>(value) : std::nullopt);
        }
        // A list with no value in it is emptied, because RunWarp takes a non-empty list to mean
        // that nodata is in use. One value is enough to keep it: nodata 0 on band 2 of three stays
        // as none, 0, none.
        if (std::none_of(plan.sourceNodata.begin(), plan.sourceNodata.end(), [](auto& v) { return v.has_value(); })) {
            plan.sourceNodata.clear();
        }
    }
    if (plan.destinationNodata.empty()) {
        plan.destinationNodata = plan.sourceNodata; // as gdalwarp carries the input's nodata over
    }
    return plan;
}

PreparedTransformer PrepareTransformer(const PiecewiseXForm& forward, const CheckedOptions& checked,
                                       GdalSession* session)
{
    // The transformer takes the inverse and borrows the caller's model: the warp copies it once.
    std::unique_ptr<PiecewiseXForm> inverse(forward.Clone());
    // A copy with fewer pieces than the model is treated like no copy at all, since its inverse
    // would not cover the whole model.
    if (!inverse || inverse->PieceCount() != forward.PieceCount()) {
        throw Error("cannot copy the model: out of memory");
    }
    // Inverts in place, which is why it works on the clone and leaves the caller's model as it
    // was.
    InvertModel(*inverse, "the model");
    PreparedTransformer prepared;
    prepared.transformer = MakeBorrowingModelTransformer(forward, std::move(inverse), session);
    // An empty text means the model's CRS is already the output's, and the transformer then has no
    // reprojection.
    if (!checked.reprojectFromWkt.empty()) {
        prepared.transformer->reprojection = std::make_unique<Reprojection>(checked.reprojectFromWkt, checked.crsWkt);
    }
    // The threads' clones share the models: each holds only its own scratch.
    prepared.copyBytes = kThreadStateBytes;
    return prepared;
}

WarpThreadPlan PlanThreads(const WarpOptions& options, uint64_t copyBytes, const std::string& driverName,
                           const std::vector<std::string>& creationOptions, uint64_t outputRowBytes)
{
    // hardware_concurrency may return 0 when the count is unknown; the plan then counts one core.
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    WarpMemoryNeeds needs;
    needs.workingMemory = static_cast<uint64_t>(options.workingMemoryBytes);
    needs.blockCache = static_cast<uint64_t>(GDALGetCacheMax64());
    needs.modelCopy = copyBytes;
    needs.threadSpace = ThreadAddressSpace();
    needs.compressionThreads = CompressionThreads(driverName, creationOptions, cores);
    needs.compressionBuffer = CompressionBlockBytes(outputRowBytes);
    // A thread option of 0 leaves the choice to the plan. The room is measured here, at the last
    // moment before the decision.
    return PlanWarpThreads(needs, options.threads, cores, MemoryRoomNow());
}

} // namespace piecewise::kit
