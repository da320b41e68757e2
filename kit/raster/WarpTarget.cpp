/*
 * Makes the dataset a warp writes into and labels it. CreateFileTarget has a driver create a file,
 * while MemoryDataset lays GDAL's in-memory dataset over the caller's samples without copying
 * them. DescribeTarget then gives either kind its position, CRS, band colours and nodata from the
 * same grid and plan. Each dataset is held by an owner that closes it, also when a later step
 * throws.
 */
#include "raster/WarpTarget.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include "piecewise/kit/Error.h"
#include "raster/WarpFailureText.h"
#include "raster/GdalSession.h"

namespace piecewise::kit {

Dataset CreateFileTarget(GDALDriverH driver, const std::string& path, const Grid& grid, const BandPlan& plan,
                         const std::vector<std::string>& creationOptions, const std::string& output)
{
    CPLStringList options;
    for (const std::string& option : creationOptions) {
        options.AddString(option.c_str());
    }
    Dataset made(GDALCreate(driver, path.c_str(), grid.width, grid.height, plan.bands, plan.type, options.List()));
    if (!made) {
        // The message is given both names, as the driver was working on `path` while the user
        // asked for `output`.
        throw Error(OutputFailureText("cannot create", output, path, LastGdalError("the driver refused")));
    }
    return made;
}

Dataset MemoryDataset(int32_t width, int32_t height, int32_t bands, GDALDataType type, void* samples)
{
    GDALDriverH memory = GDALGetDriverByName("MEM");
    if (memory == nullptr) {
        throw Error("GDAL has no in-memory raster driver");
    }
    // Created with no bands, because bands made here would get memory of their own; those added
    // below point into `samples`.
    Dataset made(GDALCreate(memory, "", width, height, 0, type, nullptr));
    if (!made) {
        throw Error("cannot make an in-memory raster: " + LastGdalError("GDAL refused"));
    }
    // The samples of one pixel lie side by side. Three bands of two bytes at width 100 start at
    // bytes 0, 2 and 4, with 6 bytes from pixel to pixel and 600 from row to row.
    const size_t sampleBytes = static_cast<size_t>(GDALGetDataTypeSizeBytes(type));
    const size_t pixelBytes = sampleBytes * static_cast<size_t>(bands);
    for (int32_t b = 0; b < bands; ++b) {
        // Zeroed because CPLPrintPointer does not end its text with a null.
        char pointer[64] = {};
        CPLPrintPointer(pointer, static_cast<char*>(samples) + static_cast<size_t>(b) * sampleBytes, sizeof(pointer));
        CPLStringList options;
        options.SetNameValue("DATAPOINTER", pointer);
        options.SetNameValue("PIXELOFFSET", std::to_string(pixelBytes).c_str());
        options.SetNameValue("LINEOFFSET", std::to_string(pixelBytes * static_cast<size_t>(width)).c_str());
        if (GDALAddBand(made.get(), type, options.List()) != CE_None) {
            throw Error("cannot make an in-memory raster: " + LastGdalError("GDAL refused a band"));
        }
    }
    return made;
}

void DescribeTarget(GDALDatasetH target, GDALDatasetH source, const Grid& grid, const BandPlan& plan,
                    const std::string& crsWkt)
{
    // GDAL's C function takes a non-const pointer but only reads the six numbers.
    GDALSetGeoTransform(target, const_cast<double*>(grid.geoTransform.data()));
    if (!crsWkt.empty()) {
        GDALSetProjection(target, crsWkt.c_str());
    }
    for (int b = 1; b <= plan.bands; ++b) {
        GDALRasterBandH band = GDALGetRasterBand(target, b);
        // Has to come before the source's band is looked up: an alpha band added to an RGB source
        // is band 4, which the source does not have.
        if (b == plan.destinationAlpha) {
            GDALSetRasterColorInterpretation(band, GCI_AlphaBand);
            continue;
        }
        GDALSetRasterColorInterpretation(band, GDALGetRasterColorInterpretation(GDALGetRasterBand(source, b)));
        // The list has one entry per colour band and alpha is the last band, so b - 1 stays inside
        // it. A band without a value is left without nodata, although RunWarp gives the warper 0
        // for it.
        if (!plan.destinationNodata.empty() && plan.destinationNodata[static_cast<size_t>(b - 1)]) {
            GDALSetRasterNoDataValue(band, *plan.destinationNodata[static_cast<size_t>(b - 1)]);
        }
    }
}

} // namespace piecewise::kit
