// Sizes and counts checked before anything that size is made, end to end: PNG headers that
// claim more than the file holds, data that ends early, decompression bombs, output sizes, pixel
// numbers out of range, warp's threads and the memory they take.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ModelFile.h"
#include "piecewise/kit/Error.h"
#include "TestImages.h"
#include "ToolTestSupport.h"

// An address-space limit cannot be set under the address sanitizer, which maps terabytes of
// shadow memory; the cases that need one run in the other builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PW_CAN_LIMIT_ADDRESS_SPACE 0
#else
#define PW_CAN_LIMIT_ADDRESS_SPACE 1
#endif

namespace {

using tooltest::RunTool;
using tooltest::TempFolder;

const char* kScaleModel = "0 0 100 50\n4 0 108 50\n0 3 100 44\n4 3 108 44\n";
constexpr uint64_t kMegabyte = 1024 * 1024;

std::string BigEndian32(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

void AppendChunk(std::string& png, const std::string& type, const std::string& data)
{
    std::string body = type + data;
    png += BigEndian32(static_cast<uint32_t>(data.size())) + body;
    png += BigEndian32(
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A PNG with the given header, `rows` rows of zeros (filter byte included) as its image data, and
// a private chunk of `padding` bytes that readers skip.
std::string CraftedPng(uint32_t width, uint32_t height, int depth, int colour, uint64_t rowBytes, uint32_t rows,
                       size_t padding = 0)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header = BigEndian32(width) + BigEndian32(height);
    header += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0};
    AppendChunk(png, "IHDR", header);
    if (padding > 0) {
        AppendChunk(png, "pwPd", std::string(padding, 'p'));
    }
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<unsigned char> row(rowBytes + 1, 0), out(1 << 16);
    std::string compressed;
    for (uint32_t y = 0; y <= rows; ++y) {
        stream.next_in = row.data();
        stream.avail_in = y < rows ? static_cast<uInt>(row.size()) : 0;
        int flush = y < rows ? Z_NO_FLUSH : Z_FINISH;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    AppendChunk(png, "IDAT", compressed);
    AppendChunk(png, "IEND", "");
    return png;
}

void PrepareModel(const TempFolder& folder)
{
    tooltest::WriteText(folder / "g.txt", kScaleModel);
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
}

tooltest::Raster Grey(int32_t width, int32_t height)
{
    tooltest::Raster r;
    r.width = width;
    r.height = height;
    r.channels = 1;
    r.Allocate();
    for (size_t k = 0; k < r.samples8.size(); ++k) {
        r.samples8[k] = static_cast<uint8_t>(k * 7);
    }
    return r;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

TEST(PngLimits, HeadersAndDataAreCheckedBeforeTheImageIsMade)
{
    TempFolder folder;
    PrepareModel(folder);
    // 40000 x 40000 RGBA in a few hundred bytes.
    std::string claim = CraftedPng(40000, 40000, 8, 6, 4 * 40000, 1);
    ASSERT_LT(claim.size(), 500u);
    tooltest::WriteText(folder / "claim.png", claim);
    // 8000 x 8000 RGBA at 16 bits (512 MB) in a file large enough to hold that much, whose data
    // ends after three rows: refused when the data ends.
    tooltest::WriteText(folder / "short.png", CraftedPng(8000, 8000, 16, 6, 8 * 8000, 3, 600 * 1024));
    struct Case {
        std::string file;
        std::string error;
    };
    // warp reads through GDAL a block at a time: both fail where the data ends, holding little.
    const Case cases[] = {
        {"claim.png", "warp failed: "},
        {"short.png", "warp failed: "},
    };
    for (const Case& c : cases) {
        tooltest::RunResult run = RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / c.file, folder / "out.png"});
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_TRUE(StartsWith(run.err, "pwxform: " + c.error)) << run.err;
        EXPECT_LT(run.peakKilobytes, 200 * 1024) << c.file; // far below the size claimed
        EXPECT_FALSE(tooltest::Exists(folder / "out.png"));
    }
}

TEST(PngLimits, ABombIsWarpedWithinTheMemory)
{
    if (!PW_CAN_LIMIT_ADDRESS_SPACE) {
        GTEST_SKIP() << "needs an address-space limit";
    }
    TempFolder folder;
    PrepareModel(folder);
    // 20000 x 20000 grey zeros: 381 MB of pixels from a file of about 400 KB.
    std::string bomb = CraftedPng(20000, 20000, 8, 0, 20000, 20000);
    ASSERT_LT(bomb.size(), 500u * 1024);
    tooltest::WriteText(folder / "bomb.png", bomb);
    tooltest::RunControl control;
    control.addressSpaceBytes = 1024 * kMegabyte;
    tooltest::RunResult run =
        RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "bomb.png", folder / "out.tif", "-ts", "500", "400"},
                "", control);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(run.peakKilobytes, 300 * 1024); // the image is never held whole
    EXPECT_TRUE(tooltest::Exists(folder / "out.tif"));
}

TEST(WarpLimits, SizesAndPixelNumbersOutOfRangeAreRefused)
{
    TempFolder folder;
    PrepareModel(folder);
    tooltest::WritePng(Grey(4, 3), folder / "in.png");
    std::string m = folder / "m.pwm";
    struct Case {
        std::vector<std::string> args;
        std::string errorStart;
    };
    const Case cases[] = {
        {{"warp", "-q", "-m", m, folder / "in.png", folder / "out.png", "--size", "2147483600x1"},
         "pwxform: the output grid would be 2147483600x1 pixels; a PNG side has at most 1000000\n"},
        // A terabyte of output: more than any disk here has, refused before anything is written.
        {{"warp", "-q", "-m", m, folder / "in.png", folder / "out.tif", "--size", "1000000x1000000"},
         "pwxform: the 1000000x1000000 output takes 953675 MB on disk uncompressed; "},
        {{"window", "-m", m, "--size", "2147483600x1"},
         "pwxform: --size 2147483600x1: at most 67108864 pixels in one window\n"},
        {{"window", "-m", m, "--size", "2x1", "--origin", "1e10,0"},
         "pwxform: --origin \"1e10,0\": the window's pixel numbers leave the 32-bit range\n"},
        {{"window", "-m", m, "--size", "2x1", "--origin", "0,-3e9"},
         "pwxform: --origin \"0,-3e9\": the window's pixel numbers leave the 32-bit range\n"},
        {{"window", "-m", m, "--size", "2x1", "--origin", "2147483647,0"},
         "pwxform: --origin and --size: the window's pixel numbers leave the 32-bit range\n"},
    };
    for (const Case& c : cases) {
        tooltest::RunResult run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.errorStart;
        EXPECT_TRUE(StartsWith(run.err, c.errorStart)) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(tooltest::Exists(folder / "out.png"));
        EXPECT_FALSE(tooltest::Exists(folder / "out.tif"));
    }
    tooltest::RunResult edge = RunTool({"window", "-m", m, "--size", "1x1", "--origin", "-2147483648,0"});
    EXPECT_EQ(edge.exitCode, 0) << edge.err;
    EXPECT_TRUE(StartsWith(edge.out, "-2147483648 0 ")) << edge.out;
}

TEST(WarpLimits, ThreadsShareTheWorkAndTheMemoryIsCheckedFirst)
{
    TempFolder folder;
    PrepareModel(folder);
    tooltest::WritePng(Grey(64, 48), folder / "in.png");
    auto warp = [&](const std::string& out, const std::vector<std::string>& more) {
        std::vector<std::string> args = {"warp", "-q", "-m", folder / "m.pwm", folder / "in.png", folder / out};
        args.insert(args.end(), more.begin(), more.end());
        return RunTool(args);
    };
    // Each thread maps through its own model copy: any number of them gives the same pixels.
    tooltest::RunResult alone = warp("alone.tif", {"-ts", "1024", "768", "--threads", "1", "-wm", "2"});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    tooltest::RunResult many = warp("many.tif", {"-ts", "1024", "768", "--threads", "8", "-wm", "2"});
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_EQ(tooltest::ReadText(folder / "many.tif"), tooltest::ReadText(folder / "alone.tif"));
    // So does the approximating transformer, which each thread's clone keeps for itself.
    ASSERT_EQ(warp("near1.tif", {"-ts", "1024", "768", "--threads", "1", "-et", "0.125"}).exitCode, 0);
    tooltest::RunResult approximate = warp("near8.tif", {"-ts", "1024", "768", "--threads", "8", "-et", "0.125"});
    ASSERT_EQ(approximate.exitCode, 0) << approximate.err;
    EXPECT_EQ(tooltest::ReadText(folder / "near8.tif"), tooltest::ReadText(folder / "near1.tif"));
    // A working memory no machine here has is refused before anything is written.
    tooltest::RunResult tooMuch = warp("big.tif", {"-wm", "1000G"});
    EXPECT_EQ(tooMuch.exitCode, 1);
    EXPECT_TRUE(StartsWith(tooMuch.err, "pwxform: warp needs ")) << tooMuch.err;
    EXPECT_NE(tooMuch.err.find(" of memory (working memory 1024000 MB, block cache "), std::string::npos)
        << tooMuch.err;
    EXPECT_FALSE(tooltest::Exists(folder / "big.tif"));
}

} // namespace
