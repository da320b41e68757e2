/*
 * Warps an array held by the caller into a new array, with GDAL in-memory datasets laid over both
 * buffers. The request is checked first, then bands, grid and threads are planned, and the output
 * is allocated once its size is known to fit in memory. The grid is chosen through the transformer
 * and its geotransform then set on that same transformer, so these steps cannot change places. The
 * result carries the samples with the size, type and georeference needed to read them.
 */
#include "piecewise/kit/ArrayWarp.h"

#include <cstdint>
#include <string>

#include <gdal.h>

#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"
#include "raster/Memory.h"
#include "raster/WarpGrid.h"
#include "raster/WarpPlan.h"
#include "raster/WarpRun.h"
#include "raster/WarpTarget.h"
#include "raster/WarpValidation.h"

namespace piecewise::kit {

namespace {

// The engine reads the samples as the request describes them: the shape is checked first.
GDALDataType CheckedArray(const ArrayWarpRequest& request)
{
    const GDALDataType type = GDALGetDataTypeByName(request.dataType.c_str());
    if (type == GDT_Unknown) {
        throw Error("the array's data type " + request.dataType + ": not a GDAL data type");
    }
    if (request.width < 1 || request.height < 1 || request.bands < 1) {
        throw Error("the array's size " + std::to_string(request.width) + "x" + std::to_string(request.height) +
                    " with " + std::to_string(request.bands) + " bands: each must be at least 1");
    }
    if (request.lastBandIsAlpha && request.bands < 2) {
        throw Error("the array's alpha band: an array with one band has no band left for colour");
    }
    // Each factor is widened before multiplying: 50000 x 50000 pixels in one band of 4 bytes take
    // 10,000,000,000 bytes, more than 32 bits can count.
    const uint64_t expected = static_cast<uint64_t>(request.width) * static_cast<uint64_t>(request.height) *
                              static_cast<uint64_t>(request.bands) *
                              static_cast<uint64_t>(GDALGetDataTypeSizeBytes(type));
    // The count must match exactly, so a buffer that is too long is refused as well: 100 x 50
    // pixels in 3 Byte bands take 15,000 bytes, no more and no less.
    if (request.samples == nullptr || request.byteCount != expected) {
        throw Error("the array holds " + std::to_string(request.byteCount) + " bytes; its size, bands and type take " +
                    std::to_string(expected));
    }
    return type;
}

} // namespace

ArrayWarpResult WarpArray(const PiecewiseXForm& forward, const ArrayWarpRequest& request)
{
    // Declared first so that it is destroyed last: the datasets below close while GDAL's messages
    // still go to the session.
    GdalSession session;
    const CheckedOptions checked = CheckWarpOptions(request);
    const GDALDataType type = CheckedArray(request);

    // GDAL only reads the source; its in-memory dataset takes a writable pointer all the same.
    Dataset source =
        MemoryDataset(request.width, request.height, request.bands, type, const_cast<void*>(request.samples));
    // GDAL counts bands from 1, so the number of bands is also the index of the last one. The mark
    // is set before the dataset goes to PlanBands.
    if (request.lastBandIsAlpha) {
        GDALSetRasterColorInterpretation(GDALGetRasterBand(source.get(), request.bands), GCI_AlphaBand);
    }
    const BandPlan plan = PlanBands(source.get(), "the array", request, checked);
    PreparedTransformer prepared = PrepareTransformer(forward, checked, &session);
    const Grid grid = ChooseGrid(source.get(), *prepared.transformer, request);
    SetDestinationGeoTransform(*prepared.transformer, grid.geoTransform.data());
    const int32_t threads = PlanThreads(request, prepared.copyBytes, "MEM", {}, 0).threads;

    const uint64_t outputBytes = static_cast<uint64_t>(grid.width) * static_cast<uint64_t>(grid.height) *
                                 static_cast<uint64_t>(plan.bands) *
                                 static_cast<uint64_t>(GDALGetDataTypeSizeBytes(plan.type));
    const uint64_t available = AvailableMemory();
    // The second test matters where size_t is narrower than 64 bits: the cast below would cut the
    // size short.
    if (outputBytes > available || outputBytes > SIZE_MAX) {
        throw Error("the " + std::to_string(grid.width) + "x" + std::to_string(grid.height) + " output takes " +
                    Megabytes(outputBytes) + " of memory; " + Megabytes(available) + " available");
    }
    ArrayWarpResult result;
    result.samples.assign(static_cast<size_t>(outputBytes), 0);
    {
        // The dataset writes straight into result.samples, so the vector must not be resized while
        // it is open. The block closes the dataset before the result is handed back.
        Dataset target = MemoryDataset(grid.width, grid.height, plan.bands, plan.type, result.samples.data());
        DescribeTarget(target.get(), source.get(), grid, plan, checked.crsWkt);
        RunWarp(source.get(), target.get(), *prepared.transformer, grid, plan, checked, request, threads, {}, session);
    }
    result.width = grid.width;
    result.height = grid.height;
    result.bands = plan.bands;
    result.dataType = GDALGetDataTypeName(plan.type);
    result.geoTransform = grid.geoTransform;
    result.crsWkt = checked.crsWkt;
    return result;
}

} // namespace piecewise::kit
