// The kit's warps into another CRS than the model's: an array gives what a file of the same
// samples gives, bit for bit, and the CRS options a warp cannot use name themselves.
#include <gtest/gtest.h>

#include <gdal.h>

#include <string>
#include <vector>

#include "piecewise/kit/ArrayWarp.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/GdalWarp.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::WarpOption;

// A small bent model in metres and a checker image feed both tests. The first writes the image to
// a GeoTIFF, warps the array and the file into EPSG:4326 under one set of options, reads the
// file's result back and compares size, geotransform and samples exactly. The second passes CRS
// combinations that cannot work and matches the option and full text of the error thrown. The
// array request only points at the sample vector, so that vector stays alive in the test body
// through each warp.
class KitArrayWarpReproject : public pwtest::HostFixture {};

constexpr int32_t kWidth = 64, kHeight = 48;

// 500 m pixels in ETRS89 / TM35FIN, bent a little.
piecewise::kit::Model MetreModel()
{
    // 25 pairs on a 5 x 5 lattice, pixel steps of 16 and 12. The term 2 * y * y moves the bottom
    // row (y = 48) 4608 m east, about nine pixels, so one affine cannot stand in for the model.
    std::vector<piecewise::kit::PointPair> pairs;
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            const double x = kWidth * i / 4.0, y = kHeight * j / 4.0;
            pairs.push_back({{x, y}, {300000 + 500 * x + 2 * y * y, 7000000 - 500 * y + 50 * x}});
        }
    }
    return piecewise::kit::Fit(pairs).model;
}

std::vector<uint8_t> Checkers()
{
    std::vector<uint8_t> samples(static_cast<size_t>(kWidth) * kHeight);
    for (size_t k = 0; k < samples.size(); ++k) {
        // Blocks of 4 x 4 pixels alternate between 200 and 30 to 36. For k = 65 (column 1, row 1)
        // the block sum is even, giving 30 + 65 % 7 = 32; for k = 68 (column 4) it is odd, giving
        // 200. Hard edges and uneven darks make a shifted sample show.
        samples[k] = static_cast<uint8_t>(((k % kWidth) / 4 + (k / kWidth) / 4) % 2 ? 200 : 30 + k % 7);
    }
    return samples;
}

void WriteTiff(const std::string& path, std::vector<uint8_t>& samples)
{
    GDALAllRegister();
    GDALDatasetH file = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kWidth, kHeight, 1, GDT_Byte, nullptr);
    // A fatal assertion returns from this helper only; the calling test runs on and fails again
    // where the file is missing.
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(file, 1), GF_Write, 0, 0, kWidth, kHeight, samples.data(), kWidth, kHeight,
                           GDT_Byte, 0, 0),
              CE_None);
    // Closing flushes the raster to disk, which must happen before the warp opens it by path.
    GDALClose(file);
}

std::vector<uint8_t> ReadTiff(const std::string& path, int* width, int* height)
{
    GDALDatasetH file = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(file, nullptr);
    // ASSERT macros need a void function, so this one records the failure and returns by hand,
    // leaving width and height as the caller set them.
    if (file == nullptr) {
        return {};
    }
    *width = GDALGetRasterXSize(file);
    *height = GDALGetRasterYSize(file);
    std::vector<uint8_t> samples(static_cast<size_t>(*width) * static_cast<size_t>(*height));
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(file, 1), GF_Read, 0, 0, *width, *height, samples.data(), *width, *height,
                           GDT_Byte, 0, 0),
              CE_None);
    GDALClose(file);
    return samples;
}

TEST_F(KitArrayWarpReproject, AnArrayGivesWhatAFileGivesBitForBit)
{
    const piecewise::kit::Model model = MetreModel();
    std::vector<uint8_t> samples = Checkers();
    pwtest::TempFolder folder;
    WriteTiff(folder / "in.tif", samples);
    struct Case {
        const char* name;
        std::string modelCrs, assignedCrs;
        double errorThreshold;
    };
    // The source CRS comes either with the model or by assignment, and the threshold covers both
    // the exact and the approximated mapping.
    const Case cases[] = {{"the model's CRS, exact", "EPSG:3067", "", 0.0},
                          {"the model's CRS, approximated", "EPSG:3067", "", 0.125},
                          {"an assigned CRS", "", "EPSG:3067", 0.125}};
    for (const Case& c : cases) {
        piecewise::kit::ArrayWarpRequest array;
        array.samples = samples.data();
        array.byteCount = samples.size();
        array.dataType = "Byte";
        array.width = kWidth;
        array.height = kHeight;
        array.bands = 1;
        piecewise::kit::WarpRequest file;
        file.input = folder / "in.tif";
        file.output = folder / "out.tif";
        // Both requests are set through their common base, so the two warps cannot drift apart in
        // an option.
        for (piecewise::kit::WarpOptions* options :
             {static_cast<piecewise::kit::WarpOptions*>(&array), static_cast<piecewise::kit::WarpOptions*>(&file)}) {
            options->threads = 3;
            options->crs = "EPSG:4326";
            options->modelCrs = c.modelCrs;
            options->assignedCrs = c.assignedCrs;
            options->errorThreshold = c.errorThreshold;
        }
        const piecewise::kit::ArrayWarpResult warped = WarpArray(model.XForm(), array);
        const piecewise::kit::WarpSummary summary = WarpWithGdal(model.XForm(), file);
        int width = 0, height = 0;
        const std::vector<uint8_t> written = ReadTiff(folder / "out.tif", &width, &height);
        EXPECT_EQ(warped.width, width) << c.name;
        EXPECT_EQ(warped.height, height) << c.name;
        EXPECT_EQ(warped.geoTransform, summary.geoTransform) << c.name;
        // In degrees: the grid is chosen in the target CRS.
        EXPECT_GT(warped.geoTransform[0], 22.0) << c.name;
        // The left edge lies some 200 km west of the 27 degree central meridian, near 23 degrees
        // east; metres would give about 300000 here and a pixel size in the hundreds below.
        EXPECT_LT(warped.geoTransform[0], 24.0) << c.name;
        EXPECT_LT(warped.geoTransform[1], 0.01) << c.name;
        EXPECT_NE(warped.crsWkt.find("4326"), std::string::npos) << c.name;
        // Compared as one boolean, so a mismatch does not print every sample.
        EXPECT_TRUE(warped.samples == written) << c.name;
    }
}

TEST_F(KitArrayWarpReproject, CrsOptionsThatCannotBeUsedNameThemselves)
{
    const piecewise::kit::Model model = MetreModel();
    std::vector<uint8_t> samples = Checkers();
    struct Case {
        std::string crs, modelCrs, assignedCrs;
        WarpOption option;
        std::string message;
    };
    // In order: a target with nothing to reproject from, a source CRS given twice, and a code that
    // cannot be looked up.
    const Case cases[] = {
        {"EPSG:4326", "", "", WarpOption::Crs,
         "the output CRS EPSG:4326: the model has no CRS to reproject from; assign the model's CRS too"},
        {"", "EPSG:3067", "EPSG:3067", WarpOption::AssignedCrs,
         "the model's assigned CRS EPSG:3067: the model's output is in ETRS89 / TM35FIN(E,N) (EPSG:3067) already; "
         "an assigned CRS only names the CRS of a model without one (to reproject, give the output CRS instead)"},
        {"", "", "EPSG:999999", WarpOption::AssignedCrs, "the model's assigned CRS EPSG:999999: not a CRS GDAL knows"},
    };
    for (const Case& c : cases) {
        piecewise::kit::ArrayWarpRequest array;
        array.samples = samples.data();
        array.byteCount = samples.size();
        array.dataType = "Byte";
        array.width = kWidth;
        array.height = kHeight;
        array.bands = 1;
        array.crs = c.crs;
        array.modelCrs = c.modelCrs;
        array.assignedCrs = c.assignedCrs;
        try {
            WarpArray(model.XForm(), array);
            // Non-fatal, so the remaining cases still run when one throws nothing.
            ADD_FAILURE() << c.message << ": no error";
        } catch (const piecewise::kit::WarpOptionError& e) {
            EXPECT_EQ(e.Option(), c.option) << c.message;
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
