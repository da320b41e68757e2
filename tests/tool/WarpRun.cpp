// pwxform warp, end to end: output pixels against values worked out by hand, the world file,
// transparency outside the input, 16-bit samples, and bad inputs.
#include <gtest/gtest.h>

#include "TestImages.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::RunTool;
using tooltest::TempFolder;

// Four control points making X = 2x + 100, Y = 50 - 2y over a 4 x 3 image (north up).
const char* kScaleModel = "0 0 100 50\n4 0 108 50\n0 3 100 44\n4 3 108 44\n";

tooltest::Raster Image(int32_t width, int32_t height, int32_t channels, int32_t depth)
{
    tooltest::Raster r;
    r.width = width;
    r.height = height;
    r.channels = channels;
    r.bitDepth = depth;
    r.Allocate();
    return r;
}

TEST(WarpRun, BilinearSamplesAtHandWorkedPixels)
{
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", kScaleModel);
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    // Grey values 10 + 8 col^2 + 7 row:  10 18 42 82 / 17 25 49 89 / 24 32 56 96.
    tooltest::Raster in = Image(4, 3, 1, 8);
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            in.samples8[r * 4 + c] = static_cast<uint8_t>(10 + 8 * c * c + 7 * r);
        }
    }
    tooltest::WritePng(in, folder / "in.png");
    tooltest::RunResult run = RunTool(
        {"warp", "-m", folder / "m.pwm", folder / "in.png", folder / "out.png", "--size", "8x6", "--threads", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "8x6, 1 band Byte, written to " + folder / "out.png" + " (PNG), world file " + folder / "out.pgw" + "\n");
    // Map extent 100..108 x 44..50 in 8 x 6 pixels of 1 unit, north up; centres at half units.
    EXPECT_EQ(tooltest::ReadText(folder / "out.pgw"),
              "1.0000000000\n0.0000000000\n0.0000000000\n-1.0000000000\n100.5000000000\n49.5000000000\n");

    // Output pixel (c, r) has its centre at map (100.5 + c, 49.5 - r), which is image point
    // (0.25 + c/2, 0.25 + r/2), i.e. (c/2 - 0.25, r/2 - 0.25) in pixel-centre units.
    tooltest::Raster out = tooltest::ReadPng(folder / "out.png");
    ASSERT_EQ(out.width, 8);
    ASSERT_EQ(out.height, 6);
    ASSERT_EQ(out.channels, 1);
    struct Pixel {
        int32_t c, r;
        uint32_t value;
        const char* why;
    };
    const Pixel pixels[] = {
        {3, 1, 26, "u 1.25 v 0.25: top 18 + 0.25 * 24 = 24, bottom 25 + 0.25 * 24 = 31, 24 + 0.25 * 7 = 25.75"},
        {4, 2, 41, "u 1.75 v 0.75: top 36, bottom 43, 36 + 0.75 * 7 = 41.25"},
        {1, 3, 21, "u 0.25 v 1.25: top 17 + 2 = 19, bottom 24 + 2 = 26, 19 + 0.25 * 7 = 20.75"},
        {6, 0, 72, "u 2.75, v clamped to 0: 42 + 0.75 * 40 = 72"},
        {0, 0, 10, "both clamped to the corner pixel"},
        {7, 5, 96, "both clamped to the far corner pixel"},
    };
    for (const Pixel& p : pixels) {
        EXPECT_EQ(out.At(p.c, p.r, 0), p.value) << p.why;
    }
}

TEST(WarpRun, SixteenBitGreyAlpha)
{
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", kScaleModel);
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    tooltest::Raster in = Image(4, 3, 2, 16);
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            in.samples16[(r * 4 + c) * 2] = static_cast<uint16_t>(1000 + 800 * c * c + 700 * r);
            in.samples16[(r * 4 + c) * 2 + 1] = 65535;
        }
    }
    tooltest::WritePng(in, folder / "in.png");
    tooltest::RunResult run =
        RunTool({"warp", "-m", folder / "m.pwm", folder / "in.png", folder / "out.png", "--size", "8x6"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    tooltest::Raster out = tooltest::ReadPng(folder / "out.png");
    ASSERT_EQ(out.bitDepth, 16);
    ASSERT_EQ(out.channels, 2);
    // u 1.25 v 0.25: top 1800 + 0.25 * 2400 = 2400, bottom 2500 + 600 = 3100, 2400 + 0.25 * 700.
    EXPECT_EQ(out.At(3, 1, 0), 2575u);
    EXPECT_EQ(out.At(3, 1, 1), 65535u);
}

TEST(WarpRun, OutsideTheInputIsTransparent)
{
    // X = x + y, Y = 10 - x + y turns the 10 x 10 image into a diamond in the box 0..20 x 0..20
    // (rows down, as the model keeps the orientation). Output pixel (c, r) is map (c + 0.5, r + 0.5),
    // image point ((X - Y + 10) / 2, (X + Y - 10) / 2).
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", "0 0 0 10\n10 0 10 0\n10 10 20 10\n0 10 10 20\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    tooltest::Raster in = Image(10, 10, 3, 8);
    for (size_t k = 0; k < in.samples8.size(); k += 3) {
        in.samples8[k] = 200;
        in.samples8[k + 1] = 100;
        in.samples8[k + 2] = 50;
    }
    tooltest::WritePng(in, folder / "in.png");
    tooltest::RunResult run =
        RunTool({"warp", "-m", folder / "m.pwm", folder / "in.png", folder / "out.png", "--size", "20x20", "--alpha"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    tooltest::Raster out = tooltest::ReadPng(folder / "out.png");
    ASSERT_EQ(out.channels, 4);
    // (0, 0) -> image (5, -4.5), (19, 19) -> (5, 14.5), (19, 0) -> (14.5, 5): outside.
    // (10, 10) -> (5, 5.5), (2, 10) -> (1, 1.5): inside, the image's one colour, opaque.
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(out.At(0, 0, k), 0u);
        EXPECT_EQ(out.At(19, 19, k), 0u);
        EXPECT_EQ(out.At(19, 0, k), 0u);
    }
    const uint32_t colour[4] = {200, 100, 50, 255};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(out.At(10, 10, k), colour[k]);
        EXPECT_EQ(out.At(2, 10, k), colour[k]);
    }
}

TEST(WarpRun, BadInputsGiveTheirErrorAndLeaveNoFile)
{
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", kScaleModel);
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    tooltest::WriteText(folder / "text.png", "plain text, not an image");
    tooltest::WriteText(folder / "model.txt", "not a model");
    tooltest::WritePng(Image(4, 3, 1, 8), folder / "in.png");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"warp", "-m", folder / "m.pwm", folder / "text.png", folder / "out.png"},
         "pwxform: " + folder / "text.png" + ": not a raster GDAL can read\n"},
        {{"warp", "-m", folder / "m.pwm", folder / "none.png", folder / "out.png"},
         "pwxform: " + folder / "none.png" + ": cannot open (No such file or directory)\n"},
        {{"warp", "-m", folder / "m.pwm", folder / "in.png", folder / "out.png", "--size", "8"},
         "pwxform: --size \"8\": expected COLSxROWS with two positive whole numbers\n"},
        {{"warp", "-m", folder / "missing.pwm", folder / "in.png", folder / "out.png"},
         "pwxform: " + folder / "missing.pwm" + ": cannot open model file\n"},
    };
    for (const Case& c : cases) {
        tooltest::RunResult run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.error;
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"g.txt", "in.png", "m.pwm", "model.txt", "text.png"}));
    }
    tooltest::RunResult corrupt = RunTool({"warp", "-m", folder / "model.txt", folder / "in.png", folder / "out.png"});
    EXPECT_EQ(corrupt.exitCode, 1);
    EXPECT_EQ(corrupt.err.rfind("pwxform: " + folder / "model.txt" + ": not a readable model file: ", 0), 0u)
        << corrupt.err;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"g.txt", "in.png", "m.pwm", "model.txt", "text.png"}));
}

} // namespace
