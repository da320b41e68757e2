// Arrays warped on GDAL's warper through the kit: what they give against a known truth, that they
// give what a file warp of the same samples gives, bit for bit, and what they refuse.
#include <gtest/gtest.h>

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/ArrayWarp.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/GdalWarp.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::ArrayWarpRequest;
using piecewise::kit::ArrayWarpResult;
using piecewise::kit::WarpArray;

// Small images held in memory are warped through fitted models and checked in two ways. The first
// tests use a 10 x 10 ramp whose place on the map is known, so grid, samples, nodata and error
// texts are compared with figures worked out by hand. The last test has no such figures: it fills
// images of several data types, warps each both as an array and as a GeoTIFF, and requires equal
// bytes. Samples are pixel-interleaved throughout, which the TIFF helpers must keep to for that
// comparison to mean anything.
class KitArrayWarp : public pwtest::HostFixture {};

// A 10 x 10 grey image whose value is its column's.
std::vector<uint8_t> ColumnRamp()
{
    std::vector<uint8_t> samples(100);
    for (size_t k = 0; k < samples.size(); ++k) {
        // Index 37 is row 3, column 7, so it holds 140. The largest value is 180, which leaves 255
        // free to serve as a distinct nodata value.
        samples[k] = static_cast<uint8_t>((k % 10) * 20);
    }
    return samples;
}

// Builds the plain request that tests then alter. It keeps a bare pointer into the vector, so the
// vector must outlive the request and must not be resized. The byte count comes from the vector
// and not from the dimensions, which lets a test make the two disagree.
ArrayWarpRequest ByteRequest(const std::vector<uint8_t>& samples, int32_t width, int32_t height, int32_t bands)
{
    ArrayWarpRequest request;
    request.samples = samples.data();
    request.byteCount = samples.size();
    request.dataType = "Byte";
    request.width = width;
    request.height = height;
    request.bands = bands;
    request.threads = 1;
    return request;
}

TEST_F(KitArrayWarp, AnImageGoesOntoTheMapNorthUpOnSquarePixels)
{
    piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    std::vector<uint8_t> ramp = ColumnRamp();
    ArrayWarpRequest request = ByteRequest(ramp, 10, 10, 1);
    request.threads = 2;
    request.destinationAlpha = true;
    ArrayWarpResult result = WarpArray(model.XForm(), request);
    EXPECT_EQ(result.width, 10);
    EXPECT_EQ(result.height, 10);
    EXPECT_EQ(result.bands, 2);
    EXPECT_EQ(result.dataType, "Byte");
    // 10 x 10 pixels with two interleaved bands, grey then alpha. Fatal, because the loop below
    // indexes into this buffer.
    ASSERT_EQ(result.samples.size(), 200u);
    // Pixels of 2 by 2 map units; the top-left corner of the first row at the map's top (y 200).
    const std::array<double, 6> expected{100, 2, 0, 200, 0, -2};
    // GDAL's order: left edge, pixel width, row shear, top edge, column shear, pixel height. The
    // height is negative because rows run south while y grows north.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(result.geoTransform[i], expected[i], 1e-9) << i;
    }
    // The image's columns stay the map's columns: the ramp is still a ramp, and opaque.
    for (size_t col = 0; col < 10; ++col) {
        // Row 5 lies well inside the image, away from edge effects. Column 3 is pixel 53, so its
        // grey is sample 106 (about 60) and its alpha sample 107.
        const size_t pixel = 5 * 10 + col;
        EXPECT_NEAR(static_cast<double>(result.samples[2 * pixel]), static_cast<double>(col) * 20.0, 1.0) << col;
        EXPECT_EQ(result.samples[2 * pixel + 1], 255) << col;
    }
}

TEST_F(KitArrayWarp, ASizeOrAResolutionGivesThatGrid)
{
    piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    std::vector<uint8_t> ramp = ColumnRamp();
    ArrayWarpRequest sized = ByteRequest(ramp, 10, 10, 1);
    // The map area is 20 x 20 units, so 4 columns and 5 rows give pixels 5 wide and 4 high: a
    // requested size need not keep pixels square.
    sized.size = piecewise::kit::Size{4, 5};
    ArrayWarpResult bySize = WarpArray(model.XForm(), sized);
    EXPECT_EQ(bySize.width, 4);
    EXPECT_EQ(bySize.height, 5);
    EXPECT_NEAR(bySize.geoTransform[1], 5, 1e-9);
    EXPECT_NEAR(bySize.geoTransform[5], -4, 1e-9);
    ArrayWarpRequest fine = ByteRequest(ramp, 10, 10, 1);
    fine.resolution = std::array<double, 2>{1, 1};
    // The order is xmin, ymin, xmax, ymax. At one unit a pixel, 110 - 100 gives 10 columns and 200
    // - 180 gives 20 rows; the origin is then xmin and ymax.
    fine.extent = std::array<double, 4>{100, 180, 110, 200};
    ArrayWarpResult byResolution = WarpArray(model.XForm(), fine);
    EXPECT_EQ(byResolution.width, 10);
    EXPECT_EQ(byResolution.height, 20);
    EXPECT_NEAR(byResolution.geoTransform[0], 100, 1e-9);
    EXPECT_NEAR(byResolution.geoTransform[3], 200, 1e-9);
}

TEST_F(KitArrayWarp, NodataStaysNodata)
{
    piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    std::vector<uint8_t> ramp = ColumnRamp(); // column 0 is 0 throughout
    ArrayWarpRequest request = ByteRequest(ramp, 10, 10, 1);
    // Nearest neighbour copies samples without blending, so column 1 can be expected to be exactly
    // 20 beside the nodata column.
    request.resampling = "near";
    request.sourceNodata = "0";
    request.destinationNodata = "255";
    ArrayWarpResult result = WarpArray(model.XForm(), request);
    ASSERT_EQ(result.samples.size(), 100u);
    for (size_t row = 0; row < 10; ++row) {
        // Source nodata 0 must come out as the destination's 255, while the neighbouring valid
        // column stays untouched.
        EXPECT_EQ(result.samples[row * 10], 255) << row;
        EXPECT_EQ(result.samples[row * 10 + 1], 20) << row;
    }
}

TEST_F(KitArrayWarp, RefusesArraysAndOptionsThatDoNotHoldTogether)
{
    piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    std::vector<uint8_t> ramp = ColumnRamp();
    struct Case {
        const char* label;
        // A plain function pointer is enough, since the lambdas capture nothing. Each one spoils a
        // single field of a fresh, valid request, so the error can come from that field alone.
        void (*change)(ArrayWarpRequest&);
        std::string error;
    };
    // The expected bytes are width x height x bands x type size: 10 x 10 x 1 x 1 = 100 for Byte
    // and 200 for UInt16. A null pointer is refused with the same sentence even though its count
    // matches, hence the 100 against 100.
    const Case cases[] = {
        {"short samples", [](ArrayWarpRequest& r) { r.byteCount = 99; },
         "the array holds 99 bytes; its size, bands and type take 100"},
        {"wider type", [](ArrayWarpRequest& r) { r.dataType = "UInt16"; },
         "the array holds 100 bytes; its size, bands and type take 200"},
        {"no samples", [](ArrayWarpRequest& r) { r.samples = nullptr; },
         "the array holds 100 bytes; its size, bands and type take 100"},
        {"no such type", [](ArrayWarpRequest& r) { r.dataType = "Int7"; },
         "the array's data type Int7: not a GDAL data type"},
        {"no rows", [](ArrayWarpRequest& r) { r.height = 0; },
         "the array's size 10x0 with 1 bands: each must be at least 1"},
        {"alpha alone", [](ArrayWarpRequest& r) { r.lastBandIsAlpha = true; },
         "the array's alpha band: an array with one band has no band left for colour"},
        {"kernel", [](ArrayWarpRequest& r) { r.resampling = "sharp"; },
         "the resampling kernel sharp: not one of near, bilinear, cubic, cubicspline, lanczos, average, mode"},
        {"extent",
         [](ArrayWarpRequest& r) {
             // Only the x bounds are reversed here (1 to 0); the y bounds 0 to 1 are in order.
             r.extent = std::array<double, 4>{1, 0, 0, 1};
         },
         "the output extent: xmin must be below xmax and ymin below ymax"},
        {"nodata count", [](ArrayWarpRequest& r) { r.sourceNodata = "1 2"; },
         "the input nodata 1 2: give one value, or one for each of the 1 bands"},
        {"aligned", [](ArrayWarpRequest& r) { r.targetAligned = true; },
         "the aligned extent: needs the output resolution"},
    };
    for (const Case& c : cases) {
        ArrayWarpRequest request = ByteRequest(ramp, 10, 10, 1);
        c.change(request);
        // The whole text is matched, so rewording a message in the kit means changing this table
        // too.
        EXPECT_EQ(kittest::ErrorOf([&] { WarpArray(model.XForm(), request); }), c.error) << c.label;
    }
    std::vector<piecewise::kit::PointPair> flat = kittest::SquarePoints();
    for (piecewise::kit::PointPair& p : flat) {
        p.target = {p.source.x, 0}; // onto a line: no inverse, no area
    }
    ArrayWarpRequest request = ByteRequest(ramp, 10, 10, 1);
    // The fit runs inside the lambda, so an error from either the fit or the warp satisfies the
    // check; which of them refuses, and in what words, is left open. The temporary model lives
    // until the call ends.
    EXPECT_NE(kittest::ErrorOf([&] { WarpArray(piecewise::kit::Fit(flat).model.XForm(), request); }), "(no error)");
}

TEST_F(KitArrayWarp, AnOptionErrorNamesItsOption)
{
    piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    std::vector<uint8_t> ramp = ColumnRamp();
    ArrayWarpRequest request = ByteRequest(ramp, 10, 10, 1);
    request.errorThreshold = -1;
    try {
        WarpArray(model.XForm(), request);
        // Fatal is fine here: nothing follows the try block that would be skipped.
        FAIL() << "no error";
    } catch (const piecewise::kit::WarpOptionError& e) {
        EXPECT_EQ(e.Option(), piecewise::kit::WarpOption::ErrorThreshold);
        // The error keeps the option apart from the rest of its sentence, so a caller can put its
        // own name for the option in front. The full text is the default name followed by this
        // part.
        EXPECT_EQ(e.Rest(), ": must be 0 or more pixels");
        EXPECT_STREQ(e.what(), "the error threshold: must be 0 or more pixels");
    }
}

// A 6 x 6 grid of points over a 48 x 36 image, bent so that the model has many pieces.
piecewise::kit::Model BentModel()
{
    // Points lie 9.6 by 7.2 pixels apart. The squared terms reach 0.04 * 36 * 36 = 51.84 units in
    // x and 0.03 * 48 * 48 = 69.12 in y, roughly 17 and 23 pixels at 3 units a pixel, so a warp
    // that ignored the bend would be far off.
    std::vector<piecewise::kit::PointPair> pairs;
    for (int j = 0; j <= 5; ++j) {
        for (int i = 0; i <= 5; ++i) {
            const double x = 48.0 * i / 5, y = 36.0 * j / 5;
            pairs.push_back({{x, y}, {500000 + 3 * x + 0.04 * y * y, 6700000 - 3 * y + 0.03 * x * x}});
        }
    }
    return piecewise::kit::Fit(pairs).model;
}

// Samples of `type`, (rows, columns, bands) in C order: patterns with edges, and value 7 in a block.
std::vector<uint8_t> Samples(GDALDataType type, int32_t width, int32_t height, int32_t bands)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bands);
    // Values are made as doubles first, so that each data type starts from the same pattern and
    // differs only by its conversion.
    std::vector<double> values(count);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            for (int32_t b = 0; b < bands; ++b) {
                // Bands vary fastest, then columns, then rows. With width 48 and 3 bands, row 8,
                // column 10, band 1 lands at (8 * 48 + 10) * 3 + 1 = 1183.
                const size_t k = (static_cast<size_t>(row) * width + col) * bands + b;
                const bool block = col >= 10 && col < 16 && row >= 8 && row < 14;
                // The 6 x 6 block is 7 in every band, matching the nodata value some cases set.
                // Elsewhere values run from about -10 to 210: at column 5, row 29, band 0 the
                // remainder is 0 and the sine adds about -3.5.
                values[k] = block ? 7 : std::fmod(col * 11.0 + row * 5.0 + b * 40.0, 200.0) + 10 * std::sin(col * 0.7);
            }
        }
    }
    std::vector<uint8_t> samples(count * static_cast<size_t>(GDALGetDataTypeSizeBytes(type)));
    // GDAL rounds and clamps to the target type, so that -3.5 becomes 0 in Byte and -4 in Int16,
    // while the floating types keep the fraction. The strides are 8 bytes in and one sample out,
    // giving a packed buffer.
    GDALCopyWords64(values.data(), GDT_Float64, 8, samples.data(), type, GDALGetDataTypeSizeBytes(type),
                    static_cast<GPtrDiff_t>(count));
    return samples;
}

// The samples as a GeoTIFF (no georeferencing: the model's input plane is the pixel plane).
void WriteTiff(const std::string& path, const std::vector<uint8_t>& samples, GDALDataType type, int32_t width,
               int32_t height, int32_t bands)
{
    GDALAllRegister();
    GDALDatasetH file = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, height, bands, type, nullptr);
    ASSERT_NE(file, nullptr);
    const int size = GDALGetDataTypeSizeBytes(type);
    // The spacings tell GDAL that the buffer is interleaved: for 48 columns of three Int16 bands,
    // 6 bytes to the next pixel, 288 to the next row and 2 to the next band. GDAL's own default
    // would read band after band. The cast is needed because the call takes a mutable buffer for
    // both directions; a write only reads it.
    ASSERT_EQ(GDALDatasetRasterIO(file, GF_Write, 0, 0, width, height, const_cast<uint8_t*>(samples.data()), width,
                                  height, type, bands, nullptr, size * bands, size * bands * width, size),
              CE_None);
    // The data must be on disk before the file warp opens the path, and closing flushes it.
    GDALClose(file);
}

// The whole raster at path, (rows, columns, bands) in C order.
std::vector<uint8_t> ReadTiff(const std::string& path, int* width, int* height, int* bands, GDALDataType* type)
{
    GDALDatasetH file = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(file, nullptr);
    // On failure the outputs keep the caller's zeros and GDT_Unknown, so the size checks that
    // follow report it as well.
    if (file == nullptr) {
        return {};
    }
    *width = GDALGetRasterXSize(file);
    *height = GDALGetRasterYSize(file);
    *bands = GDALGetRasterCount(file);
    *type = GDALGetRasterDataType(GDALGetRasterBand(file, 1));
    // Band 1 speaks for all bands, as a GeoTIFF holds one sample type for the whole image.
    const int size = GDALGetDataTypeSizeBytes(*type);
    std::vector<uint8_t> samples(static_cast<size_t>(*width) * static_cast<size_t>(*height) *
                                 static_cast<size_t>(*bands) * static_cast<size_t>(size));
    // The same interleaved spacings as in WriteTiff, so the bytes can be compared directly with
    // the array warp's result.
    EXPECT_EQ(GDALDatasetRasterIO(file, GF_Read, 0, 0, *width, *height, samples.data(), *width, *height, *type, *bands,
                                  nullptr, size * *bands, size * *bands * *width, size),
              CE_None);
    GDALClose(file);
    return samples;
}

TEST_F(KitArrayWarp, GivesWhatAFileWarpOfTheSameSamplesGivesBitForBit)
{
    const piecewise::kit::Model model = BentModel();
    const int32_t width = 48, height = 36, bands = 3;
    struct Case {
        GDALDataType type;
        const char* resampling;
        const char* sourceNodata;
        bool alpha;
        const char* outputType;
    };
    // The cases spread kernels over integer and floating types, with and without nodata and alpha.
    // The last two also convert on output, one from floating to integer and one the other way.
    const Case cases[] = {
        {GDT_Byte, "near", "", false, ""},          {GDT_Byte, "bilinear", "7", false, ""},
        {GDT_Byte, "cubic", "", true, ""},          {GDT_UInt16, "cubicspline", "", false, ""},
        {GDT_UInt16, "lanczos", "7", true, ""},     {GDT_Int16, "average", "", false, ""},
        {GDT_Int16, "mode", "7", false, ""},        {GDT_Float32, "bilinear", "", false, ""},
        {GDT_Float32, "cubic", "7", true, ""},      {GDT_Float64, "lanczos", "", false, ""},
        {GDT_Float64, "near", "7", false, "Int32"}, {GDT_Int32, "average", "", false, "Float32"},
    };
    pwtest::TempFolder folder;
    for (const Case& c : cases) {
        const std::string label = std::string(GDALGetDataTypeName(c.type)) + " " + c.resampling + " nodata '" +
                                  c.sourceNodata + "'" + (c.alpha ? " alpha" : "");
        const std::vector<uint8_t> samples = Samples(c.type, width, height, bands);
        // Each case overwrites in.tif, and the warp rewrites out.tif, so the order of writing,
        // warping and reading within one turn matters.
        WriteTiff(folder / "in.tif", samples, c.type, width, height, bands);

        ArrayWarpRequest array;
        array.samples = samples.data();
        array.byteCount = samples.size();
        array.dataType = GDALGetDataTypeName(c.type);
        array.width = width;
        array.height = height;
        array.bands = bands;
        piecewise::kit::WarpRequest file;
        file.input = folder / "in.tif";
        file.output = folder / "out.tif";
        // One loop over the shared base sets both requests, so a difference in the results cannot
        // come from a difference in the options.
        for (piecewise::kit::WarpOptions* options :
             {static_cast<piecewise::kit::WarpOptions*>(&array), static_cast<piecewise::kit::WarpOptions*>(&file)}) {
            options->resampling = c.resampling;
            options->sourceNodata = c.sourceNodata;
            options->destinationAlpha = c.alpha;
            options->outputType = c.outputType;
            options->threads = 2;
            options->assignedCrs = "EPSG:3067"; // the model has none
        }
        const ArrayWarpResult warped = WarpArray(model.XForm(), array);
        const piecewise::kit::WarpSummary summary = piecewise::kit::WarpWithGdal(model.XForm(), file);
        int outWidth = 0, outHeight = 0, outBands = 0;
        GDALDataType outType = GDT_Unknown;
        const std::vector<uint8_t> written = ReadTiff(folder / "out.tif", &outWidth, &outHeight, &outBands, &outType);

        EXPECT_EQ(warped.width, outWidth) << label;
        EXPECT_EQ(warped.height, outHeight) << label;
        EXPECT_EQ(warped.bands, outBands) << label;
        EXPECT_EQ(warped.bands, bands + (c.alpha ? 1 : 0)) << label;
        EXPECT_EQ(warped.dataType, GDALGetDataTypeName(outType)) << label;
        // An empty output type stands for the samples' own type; otherwise the result must carry
        // the requested one.
        EXPECT_EQ(warped.dataType, c.outputType[0] != '\0' ? c.outputType : GDALGetDataTypeName(c.type)) << label;
        EXPECT_EQ(warped.geoTransform, summary.geoTransform) << label;
        EXPECT_FALSE(warped.crsWkt.empty()) << label;
        // Fatal, so a size mismatch ends the test here with both sizes printed, before the plain
        // yes-or-no comparison of the bytes.
        ASSERT_EQ(warped.samples.size(), written.size()) << label;
        EXPECT_TRUE(warped.samples == written) << label;
        // Not a blank: the warp put the image somewhere.
        EXPECT_NE(std::count(warped.samples.begin(), warped.samples.end(), 0),
                  static_cast<std::ptrdiff_t>(warped.samples.size()))
            << label;
    }
}

} // namespace
