// pwxform warp against GDAL's own tools: the same grid and kernel as `gdalwarp -order 1` on an
// exactly affine model, the CRS and geotransform gdalinfo reads back, 16-bit and float samples
// with nodata, and the GDAL-side errors.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestImages.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::RunApp;
using tooltest::RunTool;
using tooltest::TempFolder;

// Band 1's samples, row after row, through GDAL's XYZ text.
std::vector<double> Samples(const std::string& raster, const std::string& folder)
{
    // The scratch name is fixed, so two calls on one folder must follow each other, as they do in
    // the comparisons below. The file is removed again before returning, which leaves the folder
    // as the caller had it.
    std::string xyz = folder + "/samples.xyz";
    std::string ignored;
    EXPECT_EQ(RunApp("gdal_translate -q -b 1 -of XYZ '" + raster + "' '" + xyz + "'", &ignored), 0) << ignored;
    std::istringstream in(tooltest::ReadText(xyz));
    std::vector<double> values;
    double x, y, z;
    // Each XYZ line holds a position and a sample, and only the sample is kept. Reading stops at
    // the first token that does not parse as a number, so a caller that indexes the result has to
    // check its length first.
    while (in >> x >> y >> z) {
        values.push_back(z);
    }
    std::remove(xyz.c_str());
    return values;
}

// A 40 x 30 RGB gradient with texture, so that kernels differ.
tooltest::Raster Gradient()
{
    tooltest::Raster r;
    r.width = 40;
    r.height = 30;
    r.channels = 3;
    r.bitDepth = 8;
    r.Allocate();
    for (int32_t row = 0; row < r.height; ++row) {
        for (int32_t col = 0; col < r.width; ++col) {
            // Samples are interleaved by pixel, three bytes each: row 2, column 5 starts at (2 *
            // 40 + 5) * 3 = 255. The cast comes before the multiplication so that the whole offset
            // is computed in size_t.
            uint8_t* p = r.samples8.data() + (static_cast<size_t>(row) * r.width + col) * 3;
            // The factors keep both ramps inside a byte at this size: 39 * 6 = 234 and 29 * 8 =
            // 232. A raster wider than 43 columns or higher than 32 rows would wrap around.
            p[0] = static_cast<uint8_t>(col * 6);
            p[1] = static_cast<uint8_t>(row * 8);
            // A checkerboard of cells 3 columns wide and 2 rows high, alternating between 20 and
            // 220: column 0, row 0 gives 20, column 3, row 0 gives 220, and column 3, row 2 gives
            // 20 again.
            p[2] = static_cast<uint8_t>(((col / 3 + row / 2) % 2) * 200 + 20);
        }
    }
    return r;
}

// X = 500000 + 2 col + 0.5 row, Y = 6700000 - 0.5 col - 2 row: scaled and turned a little.
struct Affine {
    // Over the 40 x 30 image X runs from 500000 at the top left to 500000 + 80 + 15 = 500095 at
    // the bottom right. Y runs from 6700000 down to 6700000 - 20 - 60 = 6699920 between the same
    // corners. The extents and the origin in the tests below rest on these numbers.
    double Xof(double c, double r) const { return 500000 + 2 * c + 0.5 * r; }
    double Yof(double c, double r) const { return 6700000 - 0.5 * c - 2 * r; }
};

// The control points both tools fit: the image corners and centre.
void PrepareGcpRaster(const TempFolder& folder)
{
    tooltest::WritePng(Gradient(), folder / "in.png");
    Affine a;
    // Positions count from the outer corner of the first pixel, so 40 and 30 are the far edges of
    // the image and not pixel indices. Five points are more than the three an affine model needs,
    // but they lie exactly on it and leave no residual.
    const double points[][2] = {{0, 0}, {40, 0}, {0, 30}, {40, 30}, {20, 15}};
    std::string gcps, lines;
    for (const auto& p : points) {
        char text[160];
        // Three decimals lose nothing, because the coordinates are multiples of 0.5: the centre
        // becomes 500047.500 6699960.000. The raster's GCPs and the points file must carry the
        // same numbers, or the two tools would fit different models.
        std::snprintf(text, sizeof text, " -gcp %g %g %.3f %.3f", p[0], p[1], a.Xof(p[0], p[1]), a.Yof(p[0], p[1]));
        gcps += text;
        std::snprintf(text, sizeof text, "%g %g %.3f %.3f\n", p[0], p[1], a.Xof(p[0], p[1]), a.Yof(p[0], p[1]));
        lines += text;
    }
    std::string out;
    ASSERT_EQ(RunApp("gdal_translate -q -of GTiff -a_srs EPSG:3067" + gcps + " '" + folder / "in.png" + "' '" +
                         folder / "gcp.tif" + "'",
                     &out),
              0)
        << out;
    tooltest::WriteText(folder / "g.txt", lines);
    // The ASSERT macros return without a value, which is why this helper is void and hands its
    // results over as files in the folder: in.png, gcp.tif, g.txt and m.pwm.
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
}

TEST(WarpGdalRun, AgreesWithGdalwarpOnAnAffineModelForEachKernel)
{
    TempFolder folder;
    PrepareGcpRaster(folder);
    // 80 x 60 units on 64 x 48 pixels make square pixels of 1.25 units. The top left corner falls
    // on source position (4, 4), but the top right and bottom left ones fall outside the image, so
    // the treatment of edges and empty pixels is compared too. The same four numbers are passed to
    // pwxform as separate arguments below and must change together.
    const std::string te = "500010 6699930 500090 6699990";
    for (const char* kernel : {"near", "bilinear", "cubic"}) {
        std::string ours = folder / (std::string("ours-") + kernel + ".tif");
        std::string theirs = folder / (std::string("theirs-") + kernel + ".tif");
        // Both exact, so that the source positions are the same.
        tooltest::RunResult run =
            RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "gcp.tif", ours, "-r", kernel, "-te", "500010",
                     "6699930", "500090", "6699990", "-ts", "64", "48", "-et", "0"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string out;
        ASSERT_EQ(RunApp("gdalwarp -q -order 1 -et 0 -r " + std::string(kernel) + " -te " + te + " -ts 64 48 '" +
                             folder / "gcp.tif" + "' '" + theirs + "'",
                         &out),
                  0)
            << out;
        std::vector<double> a = Samples(ours, folder.Path()), b = Samples(theirs, folder.Path());
        // Both lengths are asserted before the loop, which indexes b by a's length.
        ASSERT_EQ(a.size(), 64u * 48u) << kernel;
        ASSERT_EQ(a.size(), b.size()) << kernel;
        double worst = 0, total = 0;
        for (size_t k = 0; k < a.size(); ++k) {
            worst = std::max(worst, std::fabs(a[k] - b[k]));
            total += std::fabs(a[k] - b[k]);
        }
        // The same kernel at the same source positions: equal but for rounding to whole values.
        EXPECT_LE(worst, 1.0) << kernel;
        // A mean of 0 demands that every nearest-neighbour sample is identical. For the other
        // kernels 0.4 over 3072 samples allows a total difference of 1228.8, so at most 1228
        // whole-valued samples may be off by one.
        EXPECT_LE(total / a.size(), std::string(kernel) == "near" ? 0.0 : 0.4) << kernel;
    }
}

TEST(WarpGdalRun, OutputCarriesTheCrsAndGeotransformGdalReads)
{
    TempFolder folder;
    PrepareGcpRaster(folder);
    tooltest::RunResult run = RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "gcp.tif", folder / "out.tif",
                                       "-a_srs", "EPSG:3067", "-tr", "2", "2", "-tap"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string info;
    ASSERT_EQ(RunApp("gdalinfo '" + folder / "out.tif" + "'", &info), 0) << info;
    EXPECT_NE(info.find("Driver: GTiff/GeoTIFF"), std::string::npos) << info;
    EXPECT_NE(info.find("ID[\"EPSG\",3067]"), std::string::npos) << info;
    // The second size is negative because rows run downwards while Y grows upwards.
    EXPECT_NE(info.find("Pixel Size = (2.000000000000000,-2.000000000000000)"), std::string::npos) << info;
    // -tap: the corners on multiples of the resolution.
    EXPECT_NE(info.find("Origin = (500000.000000000000000,6700000.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("Band 3 Block="), std::string::npos) << info;
    // Without -tr the pixels are square.
    ASSERT_EQ(RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "gcp.tif", folder / "square.png"}).exitCode, 0);
    ASSERT_EQ(RunApp("gdalinfo '" + folder / "square.png" + "'", &info), 0) << info;
    size_t at = info.find("Pixel Size = (");
    ASSERT_NE(at, std::string::npos) << info;
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Pixel Size = (%lf,%lf)", &x, &y), 2);
    // The resolution itself is left to the tool; only its being equal in both directions is
    // checked.
    EXPECT_DOUBLE_EQ(x, -y);
    EXPECT_TRUE(tooltest::Exists(folder / "square.pgw"));
}

TEST(WarpGdalRun, SixteenBitAndFloatKeepTheirValuesAndNodata)
{
    TempFolder folder;
    // 1:1 and whole-pixel shifted: every output pixel is one input pixel.
    tooltest::WriteText(folder / "g.txt", "0 0 1000 2000\n40 0 1040 2000\n0 30 1000 1970\n40 30 1040 1970\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    tooltest::WritePng(Gradient(), folder / "in.png");
    struct Case {
        const char* type;
        const char* scale;
        const char* nodata;
    };
    // Band 1 ends at 234, which scales to about 59647 as UInt16 and 0.835 as Float32. No input
    // sample therefore equals its nodata value, while the values still go beyond 8 bits, or are
    // negative and fractional.
    const Case cases[] = {{"UInt16", "-scale 0 255 0 65000", "65000"}, {"Float32", "-scale 0 255 -1 1", "-9999.5"}};
    for (const Case& c : cases) {
        std::string in = folder / (std::string("in-") + c.type + ".tif");
        std::string out = folder / (std::string("out-") + c.type + ".tif");
        std::string text;
        ASSERT_EQ(RunApp(std::string("gdal_translate -q -b 1 -ot ") + c.type + " " + c.scale + " -a_nodata " +
                             c.nodata + " '" + folder / "in.png" + "' '" + in + "'",
                         &text),
                  0)
            << text;
        // No size or resolution is given, so the 40x30 expected below is the tool's own choice for
        // a model of one unit per pixel.
        tooltest::RunResult run = RunTool({"warp", "-q", "-m", folder / "m.pwm", in, out, "-r", "near"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("40x30, 1 band ") + c.type), std::string::npos) << run.out;
        ASSERT_EQ(RunApp("gdalinfo '" + out + "'", &text), 0);
        EXPECT_NE(text.find(std::string("Type=") + c.type), std::string::npos) << text;
        size_t at = text.find("NoData Value=");
        ASSERT_NE(at, std::string::npos) << text;
        // 13 is the length of "NoData Value=", so the number is parsed from just behind it.
        EXPECT_DOUBLE_EQ(std::atof(text.c_str() + at + 13), std::atof(c.nodata)) << text;
        EXPECT_EQ(Samples(out, folder.Path()), Samples(in, folder.Path())) << c.type;
    }
}

TEST(WarpGdalRun, FitFromARastersGcpsGivesTheModelOfThePointsFile)
{
    TempFolder folder;
    PrepareGcpRaster(folder);
    tooltest::RunResult run = RunTool({"fit", folder / "gcp.tif", "-o", folder / "from-raster.pwm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("pwxform: note: the GCPs' CRS: ETRS89 / TM35FIN(E,N)\n"), std::string::npos) << run.err;
    // Exit code 0 from compare stands for agreement between the two models.
    tooltest::RunResult same = RunTool({"compare", folder / "m.pwm", folder / "from-raster.pwm"});
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
    // in.png.tif is never created, so this is the case of an input that cannot be opened;
    // plain.tif below does open but has no GCPs. Both runs name x.pwm, and neither may leave it
    // behind.
    tooltest::RunResult none = RunTool({"fit", folder / "in.png.tif", "-o", folder / "x.pwm"});
    EXPECT_EQ(none.err, "pwxform: " + folder / "in.png.tif" + ": cannot open\n");
    std::string out;
    ASSERT_EQ(RunApp("gdal_translate -q '" + folder / "in.png" + "' '" + folder / "plain.tif" + "'", &out), 0) << out;
    tooltest::RunResult plain = RunTool({"fit", folder / "plain.tif", "-o", folder / "x.pwm"});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.err, "pwxform: " + folder / "plain.tif" + ": the raster carries no GCPs\n");
    EXPECT_FALSE(tooltest::Exists(folder / "x.pwm"));
}

TEST(WarpGdalRun, GdalErrorsAreOneLineAndLeaveTheOutputAsItWas)
{
    TempFolder folder;
    PrepareGcpRaster(folder);
    // Plain text instead of a raster, so that any write to the file shows when it is read back
    // after each refused run.
    tooltest::WriteText(folder / "keep.tif", "the old file");
    std::string m = folder / "m.pwm", in = folder / "gcp.tif";
    // An empty error marks a run that must succeed.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"warp", "-q", "-m", m, in, folder / "keep.tif", "-of", "NoSuchDriver"},
         "pwxform: -of NoSuchDriver: no such GDAL raster driver\n"},
        {{"warp", "-q", "-m", m, in, folder / "keep.tif", "--crs", "EPSG:999999"},
         "pwxform: --crs EPSG:999999: not a CRS GDAL knows\n"},
        {{"warp", "-q", "-m", m, in, folder / "keep.vrt"},
         "pwxform: " + folder / "keep.vrt" +
             ": a VRT output would refer to the model GDAL cannot read; write a GeoTIFF\n"},
        {{"warp", "-q", "-m", m, in, folder / "keep.xyz", "-of", "XYZ", "-co", "NOPE=1", "-r", "lanczos", "-ts", "9",
          "9"},
         ""},
        {{"warp", "-q", "-m", m, in, folder / "keep.tif", "-r", "sharp"},
         "pwxform: -r sharp: not one of near, bilinear, cubic, cubicspline, lanczos, average, mode\n"},
        {{"warp", "-q", "-m", m, in, folder / "keep.tif", "-ot", "Int7"},
         "pwxform: -ot Int7: not a GDAL data type (Byte, UInt16, Int16, UInt32, Int32, Float32, Float64, ...)\n"},
        {{"warp", "-q", "-m", m, in, folder / "keep.tif", "-tap"}, "pwxform: -tap: needs the output resolution\n"},
        {{"warp", "-q", "-m", m, in, folder / "keep.tif", "-srcnodata", "1 2"},
         "pwxform: -srcnodata 1 2: give one value, or one for each of the 3 bands\n"},
        {{"warp", "-q", "-m", m, in, folder / "keep.mystery"},
         "pwxform: " + folder / "keep.mystery" + ": cannot tell the output format from the name; name the format\n"},
        // The options are checked before the input is opened: a missing input is not what is reported.
        {{"warp", "-q", "-m", m, folder / "missing.tif", folder / "keep.tif", "-te", "1", "0", "0", "1"},
         "pwxform: -te: xmin must be below xmax and ymin below ymax\n"},
        {{"warp", "-q", "-m", m, folder / "missing.tif", folder / "keep.tif", "-tr", "0", "1"},
         "pwxform: -tr: both resolutions must be positive\n"},
        {{"warp", "-q", "-m", m, folder / "missing.tif", folder / "keep.tif", "-et", "-1"},
         "pwxform: -et: must be 0 or more pixels\n"},
        {{"warp", "-q", "-m", m, folder / "missing.tif", folder / "keep.tif", "-dstnodata", "x"},
         "pwxform: -dstnodata x: not a number: x\n"},
        {{"warp", "-q", "-m", m, folder / "missing.tif", folder / "keep.tif", "-r", "sharp"},
         "pwxform: -r sharp: not one of near, bilinear, cubic, cubicspline, lanczos, average, mode\n"},
        {{"warp", "-q", "-m", m, folder / "missing.tif", folder / "keep.tif", "-of", "NoSuchDriver"},
         "pwxform: -of NoSuchDriver: no such GDAL raster driver\n"},
    };
    for (const Case& c : cases) {
        tooltest::RunResult run = RunTool(c.args);
        if (c.error.empty()) {
            // A driver that only copies (XYZ) goes through a scratch file that is gone afterwards.
            EXPECT_EQ(run.exitCode, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << c.error;
        // The whole of stderr is compared, so an extra line from GDAL itself would fail the case.
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(tooltest::ReadText(folder / "keep.tif"), "the old file");
    }
    // keep.vrt and keep.mystery must be absent, since their runs were refused; keep.xyz is the one
    // output made. A new case that succeeds under another name has to be added to this list.
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"g.txt", "gcp.tif", "in.png", "keep.tif", "keep.xyz", "m.pwm"}));
}

} // namespace
