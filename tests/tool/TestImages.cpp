/*
 * Moves test images between a Raster's interleaved sample vectors and PNG files through GDAL. The
 * bit depth decides which of the two vectors is in use, and Transfer derives the GDAL type and
 * byte strides from it for both directions. Writing fills a dataset in memory and copies that to
 * PNG; reading takes size, channels and depth from the opened file, allocates, and only then
 * transfers.
 */
#include "TestImages.h"

#include <gtest/gtest.h>

#include <gdal.h>

namespace tooltest {

void Raster::Allocate()
{
    samples8.assign(bitDepth == 8 ? SampleCount() : 0, 0);
    samples16.assign(bitDepth == 16 ? SampleCount() : 0, 0);
}

// Pixels run along the row, channels within the pixel: with width 4 and 3 channels, sample 1 of
// pixel (1, 2) is at (2 * 4 + 1) * 3 + 1 = 28. The index is not checked, so the arguments must lie
// inside the raster.
uint32_t Raster::At(int32_t col, int32_t row, int32_t c) const
{
    const size_t k = (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) *
                         static_cast<size_t>(channels) +
                     static_cast<size_t>(c);
    return bitDepth == 16 ? samples16[k] : samples8[k];
}

namespace {

// Interleaved samples in or out of a dataset.
CPLErr Transfer(GDALDatasetH dataset, GDALRWFlag direction, Raster& raster)
{
    const GDALDataType type = raster.bitDepth == 16 ? GDT_UInt16 : GDT_Byte;
    void* data = raster.bitDepth == 16 ? static_cast<void*>(raster.samples16.data()) : raster.samples8.data();
    const int size = raster.bitDepth / 8;
    // Strides are in bytes: 16 bit RGB of width 10 has 6 from pixel to pixel, 60 from line to line
    // and 2 from band to band. The null band list means bands 1 to channels in order.
    return GDALDatasetRasterIO(dataset, direction, 0, 0, raster.width, raster.height, data, raster.width, raster.height,
                               type, raster.channels, nullptr, size * raster.channels,
                               size * raster.channels * raster.width, size);
}

} // namespace

void WritePng(const Raster& raster, const std::string& path)
{
    GDALAllRegister();
    const GDALDataType type = raster.bitDepth == 16 ? GDT_UInt16 : GDT_Byte;
    // GDAL's PNG driver only copies a finished dataset and cannot create an empty one to fill,
    // hence the detour through memory.
    GDALDatasetH memory =
        GDALCreate(GDALGetDriverByName("MEM"), "", raster.width, raster.height, raster.channels, type, nullptr);
    ASSERT_NE(memory, nullptr) << path;
    // Transfer needs a mutable raster, since the same buffer pointer serves reading.
    Raster copy = raster;
    EXPECT_EQ(Transfer(memory, GF_Write, copy), CE_None) << path;
    GDALDatasetH png =
        GDALCreateCopy(GDALGetDriverByName("PNG"), path.c_str(), memory, FALSE, nullptr, nullptr, nullptr);
    EXPECT_NE(png, nullptr) << path;
    if (png != nullptr) {
        GDALClose(png);
    }
    GDALClose(memory);
}

Raster ReadPng(const std::string& path)
{
    GDALAllRegister();
    Raster raster;
    GDALDatasetH file = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(file, nullptr) << path;
    // An ASSERT cannot return a value, so the failure is recorded above and an empty raster
    // returned here.
    if (file == nullptr) {
        return raster;
    }
    raster.width = GDALGetRasterXSize(file);
    raster.height = GDALGetRasterYSize(file);
    raster.channels = GDALGetRasterCount(file);
    const GDALDataType type = GDALGetRasterDataType(GDALGetRasterBand(file, 1));
    EXPECT_TRUE(type == GDT_Byte || type == GDT_UInt16) << path;
    raster.bitDepth = type == GDT_UInt16 ? 16 : 8;
    // Has to follow the four fields set above: the transfer writes into the vector without sizing
    // it.
    raster.Allocate();
    EXPECT_EQ(Transfer(file, GF_Read, raster), CE_None) << path;
    GDALClose(file);
    return raster;
}

} // namespace tooltest
