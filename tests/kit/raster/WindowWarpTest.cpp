// Windows of an output grid warped on their own: tiled, they give what a file warp of the grid
// gives, bit for bit, from a file or from samples in memory; a window no source pixel reaches reads
// nothing; and what they refuse.
#include <gtest/gtest.h>

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/GdalWarp.h"
#include "piecewise/kit/WindowWarp.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::OutputGrid;
using piecewise::kit::PixelWindow;
using piecewise::kit::WindowSource;
using piecewise::kit::WindowWarpRequest;
using piecewise::kit::WindowWarpResult;

// Compares warps of single windows with a GDAL file warp of the whole grid, byte for byte. Samples
// makes a textured raster, WriteTiff puts it in a file, and WavyModel supplies a strongly bent
// mapping. The order in each test is the one a caller follows: ChooseOutputGrid fixes the grid,
// SourceWindowFor tells which source pixels a window needs, and WarpWindow makes the window from a
// file or from a slice of those pixels. Cut takes both the expected output and the source slices
// out of whole rasters, so every buffer here shares one layout: band after band, rows packed.
class KitWindowWarp : public pwtest::HostFixture {};

constexpr int32_t kWidth = 400, kHeight = 300, kBands = 2;

// Targets that swing 30 m (ten output pixels) every 28 to 35 source pixels: hundreds of pieces,
// so that every window's edges cross bends of the map.
piecewise::kit::Model WavyModel()
{
    std::vector<piecewise::kit::PointPair> pairs;
    for (int j = 0; j <= 15; ++j) {
        for (int i = 0; i <= 20; ++i) {
            // Control points lie every 400 / 20 = 20 pixels across and 300 / 15 = 20 down. Both
            // ends are included, so the 21 x 16 points reach the image's edges and no pixel lies
            // outside them.
            const double x = kWidth * i / 20.0, y = kHeight * j / 15.0;
            // A pixel is 3 map units, and y falls as rows go down. The x swing depends on the row
            // and the y swing on the column, so neither axis maps on its own: the corner (0, 0)
            // goes to (500000, 6700030).
            pairs.push_back(
                {{x, y}, {500000 + 3 * x + 30 * std::sin(y / 9.0), 6700000 - 3 * y + 30 * std::cos(x / 11.0)}});
        }
    }
    return piecewise::kit::Fit(pairs).model;
}

// Band after band, (bands, rows, columns): texture, and value 7 in a block for nodata.
std::vector<uint8_t> Samples(GDALDataType type)
{
    const size_t count = static_cast<size_t>(kWidth) * kHeight * kBands;
    std::vector<double> values(count);
    for (int32_t b = 0; b < kBands; ++b) {
        for (int32_t row = 0; row < kHeight; ++row) {
            for (int32_t col = 0; col < kWidth; ++col) {
                // Columns 130 to 159 and rows 120 to 149, the same 30 x 30 pixels in both bands.
                const bool block = col >= 130 && col < 160 && row >= 120 && row < 150;
                // The texture runs from about -9 to 239. The index steps over whole bands first:
                // band 1 starts at 300 * 400 = 120000.
                values[(static_cast<size_t>(b) * kHeight + row) * kWidth + col] =
                    block ? 7 : std::fmod(col * 13.0 + row * 7.0 + b * 50.0, 230.0) + 9 * std::sin(col * 0.9 + row);
            }
        }
    }
    std::vector<uint8_t> samples(count * static_cast<size_t>(GDALGetDataTypeSizeBytes(type)));
    // GDAL rounds and clamps while it converts, so the few values below 0 become 0 in the unsigned
    // types. The strides are in bytes: 8 between the doubles read, and the type's own size between
    // the samples written.
    GDALCopyWords64(values.data(), GDT_Float64, 8, samples.data(), type, GDALGetDataTypeSizeBytes(type),
                    static_cast<GPtrDiff_t>(count));
    return samples;
}

// The ASSERT macros return from this function only, so after a failure here the calling test still
// runs on.
void WriteTiff(const std::string& path, const std::vector<uint8_t>& samples, GDALDataType type)
{
    GDALAllRegister();
    GDALDatasetH file = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kWidth, kHeight, kBands, type, nullptr);
    ASSERT_NE(file, nullptr);
    // The null band list means bands 1 to kBands in order, and the zero spacings mean packed
    // pixels, rows and bands, which is how Samples lays them out. The const_cast is needed because
    // one call serves reading and writing; GF_Write only reads the buffer.
    ASSERT_EQ(GDALDatasetRasterIO(file, GF_Write, 0, 0, kWidth, kHeight, const_cast<uint8_t*>(samples.data()), kWidth,
                                  kHeight, type, kBands, nullptr, 0, 0, 0),
              CE_None);
    // Closing flushes the file; until then a warp that opens the path could find it incomplete.
    GDALClose(file);
}

// The raster band after band, and its shape.
std::vector<uint8_t> ReadTiff(const std::string& path, int* width, int* height, int* bands, GDALDataType* type)
{
    GDALDatasetH file = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(file, nullptr);
    // ASSERT cannot be used in a function that returns a value, so a failed open is recorded and
    // an empty raster returned, with the four outputs left as the caller set them.
    if (file == nullptr) {
        return {};
    }
    *width = GDALGetRasterXSize(file);
    *height = GDALGetRasterYSize(file);
    *bands = GDALGetRasterCount(file);
    *type = GDALGetRasterDataType(GDALGetRasterBand(file, 1));
    // The first band's type sizes the buffer for all bands, which fits a GeoTIFF, where the bands
    // share one type.
    std::vector<uint8_t> samples(static_cast<size_t>(*width) * static_cast<size_t>(*height) *
                                 static_cast<size_t>(*bands) * static_cast<size_t>(GDALGetDataTypeSizeBytes(*type)));
    EXPECT_EQ(GDALDatasetRasterIO(file, GF_Read, 0, 0, *width, *height, samples.data(), *width, *height, *type, *bands,
                                  nullptr, 0, 0, 0),
              CE_None);
    GDALClose(file);
    return samples;
}

// The window's samples of a band-after-band raster of `width` x `height`.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& whole, int32_t width, int32_t height, int32_t bands,
                         int sampleBytes, const PixelWindow& w)
{
    // The window must lie inside the raster, as nothing here checks it. The part keeps the layout
    // of the whole, band after band with packed rows, so it can be compared with a warped window
    // or handed over as source samples.
    std::vector<uint8_t> part;
    for (int32_t b = 0; b < bands; ++b) {
        for (int32_t row = w.row; row < w.row + w.rows; ++row) {
            // A byte offset. In a 400 x 300 raster of 4 byte samples, band 1, row 2, column 3
            // starts at ((300 + 2) * 400 + 3) * 4 = 483212.
            const size_t start = ((static_cast<size_t>(b) * height + row) * width + w.column) * sampleBytes;
            part.insert(part.end(), whole.begin() + static_cast<std::ptrdiff_t>(start),
                        whole.begin() +
                            static_cast<std::ptrdiff_t>(start + static_cast<size_t>(w.columns) * sampleBytes));
        }
    }
    return part;
}

// The file warp is the reference. Each case cuts the same window out of its output and expects it
// from WarpWindow twice, once reading the file and once given just the source pixels that
// SourceWindowFor names.
TEST_F(KitWindowWarp, TiledWindowsGiveTheFileWarpBitForBitFromAFileAndFromMemory)
{
    const piecewise::kit::Model model = WavyModel();
    struct Case {
        GDALDataType type;
        const char* resampling;
        const char* sourceNodata;
        bool alpha;
        const char* outputType;
    };
    // The cases vary type, kernel, nodata and alpha together instead of trying every combination.
    // The last one also converts, from Float64 to Float32, so source and output samples differ in
    // size.
    const Case cases[] = {
        {GDT_Byte, "near", "", false, ""},       {GDT_Byte, "bilinear", "7", true, ""},
        {GDT_UInt16, "cubic", "", false, ""},    {GDT_UInt16, "cubicspline", "7", false, ""},
        {GDT_Int16, "lanczos", "", true, ""},    {GDT_Float32, "average", "", false, ""},
        {GDT_Float32, "mode", "7", false, ""},   {GDT_Float32, "cubic", "7", false, ""},
        {GDT_Float64, "lanczos", "", false, ""}, {GDT_Float64, "bilinear", "", false, "Float32"},
    };
    pwtest::TempFolder folder;
    for (const Case& c : cases) {
        const std::string label = std::string(GDALGetDataTypeName(c.type)) + " " + c.resampling + " nodata '" +
                                  c.sourceNodata + "'" + (c.alpha ? " alpha" : "");
        const std::vector<uint8_t> samples = Samples(c.type);
        WriteTiff(folder / "in.tif", samples, c.type);
        piecewise::kit::WarpRequest file;
        file.input = folder / "in.tif";
        file.output = folder / "out.tif";
        file.workingMemoryBytes = 1024 * 1024; // GDAL warps the file in chunks of its own
        file.threads = 2;
        WindowWarpRequest window;
        // Both requests derive from WarpOptions, so one loop gives them identical settings; any
        // difference between them would show up as differing bits. The casts give the list a
        // single element type.
        for (piecewise::kit::WarpOptions* options :
             {static_cast<piecewise::kit::WarpOptions*>(&file), static_cast<piecewise::kit::WarpOptions*>(&window)}) {
            options->resampling = c.resampling;
            options->sourceNodata = c.sourceNodata;
            options->destinationAlpha = c.alpha;
            options->outputType = c.outputType;
            // Exact mapping. With an error allowed, positions are interpolated along runs of a
            // row, and a window's runs need not start where the file warp's do.
            options->errorThreshold = 0;
            options->assignedCrs = "EPSG:3067";
        }
        const piecewise::kit::WarpSummary summary = piecewise::kit::WarpWithGdal(model.XForm(), file);
        int width = 0, height = 0, bands = 0;
        GDALDataType type = GDT_Unknown;
        const std::vector<uint8_t> written = ReadTiff(folder / "out.tif", &width, &height, &bands, &type);
        // The size of an output sample, taken from the file written; the source slices below use
        // the source type's size instead.
        const int sampleBytes = GDALGetDataTypeSizeBytes(type);

        WindowSource fromFile;
        fromFile.input = folder / "in.tif";
        // This source has a shape and a type but no samples, which is enough for choosing a grid
        // and for asking which pixels a window needs.
        WindowSource inMemory;
        inMemory.width = kWidth;
        inMemory.height = kHeight;
        inMemory.bands = kBands;
        inMemory.dataType = GDALGetDataTypeName(c.type);
        const OutputGrid grid = piecewise::kit::ChooseOutputGrid(model.XForm(), fromFile, window);
        EXPECT_EQ(grid.geoTransform, summary.geoTransform) << label;
        // Cut uses these sizes to find the expected samples, so a mismatch has to stop the test
        // before it reads at wrong offsets.
        ASSERT_EQ(grid.width, width) << label;
        ASSERT_EQ(grid.height, height) << label;
        EXPECT_EQ(grid.bands, bands) << label;
        EXPECT_EQ(grid.dataType, GDALGetDataTypeName(type)) << label;
        EXPECT_EQ(piecewise::kit::ChooseOutputGrid(model.XForm(), inMemory, window).geoTransform, grid.geoTransform);

        window.grid = grid;
        size_t windows = 0, reached = 0;
        for (int32_t row = 0; row < grid.height; row += 47) {
            for (int32_t column = 0; column < grid.width; column += 61) {
                // The tiles at the right and bottom are cut to what is left. In a grid 400 wide
                // the last one starts at column 366 and has 34 columns.
                window.window = {column, row, std::min(61, grid.width - column), std::min(47, grid.height - row)};
                const std::vector<uint8_t> expected = Cut(written, width, height, bands, sampleBytes, window.window);
                window.source = fromFile;
                // The request is reused, and after the first round this pointer still refers to
                // the slice of the round before, which is gone by now.
                window.samples = nullptr;
                const WindowWarpResult read = piecewise::kit::WarpWindow(model.XForm(), window);
                EXPECT_TRUE(read.samples == expected) << label << " window at " << column << " " << row;

                const std::optional<PixelWindow> needed =
                    piecewise::kit::SourceWindowFor(model.XForm(), inMemory, grid, window.window, window);
                // No window needed must mean that the file warp read nothing either, and the other
                // way round.
                ASSERT_EQ(needed.has_value(), read.sourceRead.has_value()) << label;
                window.source = inMemory;
                // Where nothing is needed, a single pixel stands in, so that Cut still gets a
                // valid window and the request a real buffer.
                const PixelWindow held = needed.value_or(PixelWindow{0, 0, 1, 1});
                const std::vector<uint8_t> slice =
                    Cut(samples, kWidth, kHeight, kBands, GDALGetDataTypeSizeBytes(c.type), held);
                // The request holds a bare pointer, so the slice has to outlive the WarpWindow
                // call. The byte count and the held window must describe this same slice.
                window.samples = slice.data();
                window.byteCount = slice.size();
                window.held = held;
                const WindowWarpResult fromMemory = piecewise::kit::WarpWindow(model.XForm(), window);
                EXPECT_TRUE(fromMemory.samples == expected) << label << " window at " << column << " " << row;
                EXPECT_EQ(fromMemory.bands, bands);
                EXPECT_EQ(fromMemory.dataType, GDALGetDataTypeName(type));
                ++windows;
                reached += needed ? 1 : 0;
            }
        }
        EXPECT_GT(windows, 30u) << label;
        // Guards against an empty comparison: a grid of few tiles, or one where most tiles miss
        // the source, would prove little.
        EXPECT_GT(reached, windows / 2) << label;
    }
}

// The memory limit decides how GDAL splits the output. Equal bits mean that neither the seams
// between chunks nor the number of threads affects a pixel.
TEST_F(KitWindowWarp, AFileWarpGivesTheSameBitsInOneChunkOrInManyOfGdals)
{
    const piecewise::kit::Model model = WavyModel();
    pwtest::TempFolder folder;
    for (const char* resampling : {"near", "bilinear", "cubic", "lanczos", "average"}) {
        const std::vector<uint8_t> samples = Samples(GDT_Float32);
        WriteTiff(folder / "in.tif", samples, GDT_Float32);
        std::vector<uint8_t> outputs[2];
        for (int chunked = 0; chunked < 2; ++chunked) {
            piecewise::kit::WarpRequest file;
            file.input = folder / "in.tif";
            file.output = folder / (chunked ? "chunked.tif" : "whole.tif");
            file.resampling = resampling;
            file.destinationNodata = "-1";
            file.errorThreshold = 0;
            // Run 0 is the reference, with one thread and 512 MiB; run 1 has three threads and 1
            // MiB.
            file.threads = chunked ? 3 : 1;
            file.workingMemoryBytes = chunked ? 1024 * 1024 : 512.0 * 1024 * 1024;
            piecewise::kit::WarpWithGdal(model.XForm(), file);
            int width = 0, height = 0, bands = 0;
            GDALDataType type = GDT_Unknown;
            outputs[chunked] = ReadTiff(file.output, &width, &height, &bands, &type);
        }
        EXPECT_TRUE(outputs[0] == outputs[1]) << resampling;
    }
}

TEST_F(KitWindowWarp, AWindowNoSourcePixelReachesReadsNothingAndIsNodata)
{
    const piecewise::kit::Model model = WavyModel();
    const std::vector<uint8_t> samples = Samples(GDT_Float32);
    pwtest::TempFolder folder;
    WriteTiff(folder / "in.tif", samples, GDT_Float32);
    WindowWarpRequest request;
    request.source.input = folder / "in.tif";
    request.destinationNodata = "-5";
    request.errorThreshold = 0;
    // A grid 2 km west of the image's map: nothing of the source within the kernel's reach.
    request.extent = std::array<double, 4>{497000, 6699700, 497300, 6700000};
    // The grid takes its place from the extent, so the extent has to be set first. It is cleared
    // right after, which also lets the later ChooseOutputGrid call cover the image's own map
    // again.
    request.grid = piecewise::kit::ChooseOutputGrid(model.XForm(), request.source, request);
    request.extent.reset();
    request.window = {0, 0, request.grid.width, request.grid.height};
    EXPECT_FALSE(piecewise::kit::SourceWindowFor(model.XForm(), request.source, request.grid, request.window, request));
    const WindowWarpResult result = piecewise::kit::WarpWindow(model.XForm(), request);
    EXPECT_FALSE(result.sourceRead);
    // Two bands of Float32: the request asks for no alpha, so no band is added.
    ASSERT_EQ(result.samples.size(), static_cast<size_t>(result.width) * result.height * 2 * sizeof(float));
    std::vector<float> values(result.samples.size() / sizeof(float));
    // Copying the bytes into floats avoids reading a byte buffer through a float pointer. The
    // value -5 is exact in a float, so the comparison needs no tolerance.
    std::memcpy(values.data(), result.samples.data(), result.samples.size());
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == -5.0f; }));

    // Samples in memory are not asked for: there are none to give.
    request.source = WindowSource{};
    request.source.width = kWidth;
    request.source.height = kHeight;
    request.source.bands = 2;
    request.source.dataType = "Float32";
    // The request has no samples at this point, and the call still succeeds because the window
    // needs no source pixel.
    const WindowWarpResult withoutSamples = piecewise::kit::WarpWindow(model.XForm(), request);
    EXPECT_FALSE(withoutSamples.sourceRead);
    EXPECT_TRUE(withoutSamples.samples == result.samples);
    // Where the window does reach the source, they are.
    request.grid = piecewise::kit::ChooseOutputGrid(model.XForm(), request.source, request);
    // One pixel in the middle of the image's own map, where source pixels are needed. With still
    // no samples given, the same request is now refused.
    request.window = {request.grid.width / 2, request.grid.height / 2, 1, 1};
    EXPECT_NE(kittest::ErrorOf([&]() {
                  piecewise::kit::WarpWindow(model.XForm(), request);
              }).find("does not cover the source window"),
              std::string::npos);
}

TEST_F(KitWindowWarp, RefusesWindowsOutsideTheGridAndSamplesShortOfTheSourceWindow)
{
    const piecewise::kit::Model model = WavyModel();
    const std::vector<uint8_t> samples = Samples(GDT_Byte);
    WindowWarpRequest request;
    request.source.width = kWidth;
    request.source.height = kHeight;
    request.source.bands = kBands;
    request.source.dataType = "Byte";
    request.errorThreshold = 0;
    request.grid = piecewise::kit::ChooseOutputGrid(model.XForm(), request.source, request);
    request.window = {40, 30, 16, 16};
    const std::optional<PixelWindow> needed =
        piecewise::kit::SourceWindowFor(model.XForm(), request.source, request.grid, request.window, request);
    // The value is dereferenced below, so the test cannot go on without it.
    ASSERT_TRUE(needed);
    PixelWindow tooNarrow = *needed;
    // One column less than needed. The slice, its byte count and the held window agree with each
    // other, so the missing coverage is the one thing wrong.
    tooNarrow.columns -= 1;
    const std::vector<uint8_t> slice = Cut(samples, kWidth, kHeight, kBands, 1, tooNarrow);
    request.samples = slice.data();
    request.byteCount = slice.size();
    request.held = tooNarrow;
    EXPECT_NE(kittest::ErrorOf([&]() {
                  piecewise::kit::WarpWindow(model.XForm(), request);
              }).find("does not cover the source window"),
              std::string::npos);
    const std::vector<uint8_t> covering = Cut(samples, kWidth, kHeight, kBands, 1, *needed);
    request.samples = covering.data();
    // The byte count is still that of the narrow slice; each case below sets its own before it
    // warps.
    request.held = *needed;
    struct Refused {
        PixelWindow window;
        size_t byteCount;
        const char* says;
    };
    // The first window ends 4 columns past the grid, the second starts a column before it, and the
    // third has no columns. The last is a valid window whose samples are one byte short.
    const Refused refused[] = {
        {{request.grid.width - 4, 0, 8, 8}, covering.size(), "not inside the"},
        {{-1, 0, 8, 8}, covering.size(), "not inside the"},
        {{0, 0, 0, 8}, covering.size(), "not inside the"},
        {{40, 30, 16, 16}, covering.size() - 1, "bytes; their window, bands and type take"},
    };
    for (const Refused& r : refused) {
        request.window = r.window;
        request.byteCount = r.byteCount;
        const std::string error = kittest::ErrorOf([&]() { piecewise::kit::WarpWindow(model.XForm(), request); });
        EXPECT_NE(error.find(r.says), std::string::npos) << error;
    }
    // The last case left the byte count one short, so it is put back. The call that follows shows
    // that the request is otherwise accepted, and that it reads as many columns as SourceWindowFor
    // named.
    request.byteCount = covering.size();
    request.window = {40, 30, 16, 16};
    EXPECT_EQ(piecewise::kit::WarpWindow(model.XForm(), request).sourceRead->columns, needed->columns);
    // The rest of the request has just been accepted, so the type's name is the only cause left
    // for an error.
    request.source.dataType = "Pixels";
    EXPECT_NE(
        kittest::ErrorOf([&]() { piecewise::kit::WarpWindow(model.XForm(), request); }).find("not a GDAL data type"),
        std::string::npos);
}

} // namespace
