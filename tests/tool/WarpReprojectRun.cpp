// pwxform warp into another CRS than the model's (-t_srs, --crs): the grid and the marked pixels
// against an independent chain (pwxform transform, then PROJ's cs2cs), gdalwarp's own grid and
// pixels on an affine model, the same output for a target naming the model's CRS, and -a_srs
// naming the CRS of a model without one.
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gdal.h>
#include <gtest/gtest.h>

#include "TestImages.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::RunApp;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

// Control points 500 m apart in ETRS89 / TM35FIN, turned and bent: over 100 km the meridians
// converge by a degree, so a relabelled or affinely reprojected output is far off.
const char* const kControlPoints = "0 0 300000 7000000\n"
                                   "120 0 360000 7006000\n"
                                   "0 90 294000 6955000\n"
                                   "120 90 355000 6959000\n"
                                   "60 45 327500 6981000\n";

// A single source pixel, counted from 0, whose grey value is also its identity: the output is
// searched for that value.
struct Marker {
    int col, row;
    uint8_t value;
};
// The values differ from one another and from the background's 10, otherwise Centroid would mix
// the pixels of two sources.
const Marker kMarkers[] = {{10, 10, 50}, {100, 15, 100}, {60, 45, 150}, {15, 80, 200}, {110, 84, 250}};

// 120 x 90 grey, 10 but for the single marked pixels.
void WriteMarkedImage(const std::string& path)
{
    tooltest::Raster r;
    r.width = 120;
    r.height = 90;
    r.channels = 1;
    r.Allocate();
    std::fill(r.samples8.begin(), r.samples8.end(), uint8_t{10});
    for (const Marker& m : kMarkers) {
        // Row by row offset: the marker at (10, 10) goes to 10 * 120 + 10 = 1210.
        r.samples8[static_cast<size_t>(m.row) * 120 + static_cast<size_t>(m.col)] = m.value;
    }
    tooltest::WritePng(r, path);
}

// Paths of the files Prepare writes; they live in the test's TempFolder, which has to outlast
// their use.
struct Models {
    std::string withCrs;    // output CRS EPSG:3067
    std::string withoutCrs; // the same pieces, no CRS
    std::string image;
};

// Fits two models from identical control points, the only difference being the "#CRS:" line at the
// head of one file. That lets a test put any difference in output down to the CRS alone. As the
// function returns a value it can only use EXPECT, so after a failed fit the test carries on to
// its own checks.
Models Prepare(const TempFolder& folder)
{
    Models made{folder / "crs.pwm", folder / "plain.pwm", folder / "marked.png"};
    tooltest::WriteText(folder / "crs.points", std::string("#CRS: EPSG:3067\n") + kControlPoints);
    tooltest::WriteText(folder / "plain.points", kControlPoints);
    RunResult fit = RunTool({"fit", folder / "crs.points", "-o", made.withCrs});
    EXPECT_EQ(fit.exitCode, 0) << fit.err;
    fit = RunTool({"fit", folder / "plain.points", "-o", made.withoutCrs});
    EXPECT_EQ(fit.exitCode, 0) << fit.err;
    WriteMarkedImage(made.image);
    return made;
}

// A raster copied out of GDAL, so it stays valid after the file is closed or overwritten by the
// next run.
struct Read {
    int width = 0, height = 0;
    std::array<double, 6> geoTransform{};
    std::vector<uint8_t> samples; // band 1
    std::string crsWkt;
};

Read ReadRaster(const std::string& path)
{
    GDALAllRegister();
    Read read;
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(dataset, nullptr) << path;
    if (dataset == nullptr) {
        // An unreadable file gives a 0 x 0 result along with the recorded failure.
        return read;
    }
    read.width = GDALGetRasterXSize(dataset);
    read.height = GDALGetRasterYSize(dataset);
    EXPECT_EQ(GDALGetGeoTransform(dataset, read.geoTransform.data()), CE_None);
    // The returned text belongs to the dataset, so it has to be copied before GDALClose.
    read.crsWkt = GDALGetProjectionRef(dataset);
    read.samples.resize(static_cast<size_t>(read.width) * static_cast<size_t>(read.height));
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, read.width, read.height, read.samples.data(),
                           read.width, read.height, GDT_Byte, 0, 0),
              CE_None);
    GDALClose(dataset);
    return read;
}

// Model input positions to longitude, latitude: the model through `pwxform transform`, then
// EPSG:3067 to EPSG:4326 through PROJ's cs2cs, which answers latitude first.
std::vector<std::array<double, 2>> IndependentLonLat(const TempFolder& folder, const std::string& model,
                                                     const std::vector<std::array<double, 2>>& positions)
{
    std::string lines;
    for (const auto& p : positions) {
        char text[80];
        // %.17g keeps the double exact through the text. A number takes at most 24 characters, so
        // two with a space, a newline and the terminator fit in 80.
        std::snprintf(text, sizeof text, "%.17g %.17g\n", p[0], p[1]);
        lines += text;
    }
    RunResult mapped = RunTool({"transform", "-m", model}, lines);
    EXPECT_EQ(mapped.exitCode, 0) << mapped.err;
    tooltest::WriteText(folder / "map.txt", mapped.out);
    std::string out;
    // The shell's redirections feed cs2cs the mapped points and keep its answers in a file. Twelve
    // decimals of a degree are about a ten-thousandth of a millimetre on the ground, far below the
    // tolerances used here.
    EXPECT_EQ(
        RunApp("cs2cs -f %.12f EPSG:3067 EPSG:4326 < '" + folder / "map.txt" + "' > '" + folder / "ll.txt" + "'", &out),
        0)
        << out;
    std::istringstream in(tooltest::ReadText(folder / "ll.txt"));
    std::vector<std::array<double, 2>> lonLat;
    double lat, lon, height;
    // cs2cs prints a height after the two coordinates, which has to be read to stay in step. A
    // token that is not a number ends the loop, and the size check below then prints the whole
    // answer.
    while (in >> lat >> lon >> height) {
        // Swapped to x, y order, as the output raster's geotransform has longitude first.
        lonLat.push_back({lon, lat});
    }
    EXPECT_EQ(lonLat.size(), positions.size()) << tooltest::ReadText(folder / "ll.txt");
    return lonLat;
}

// The points along the image's outline, 20 steps a side.
std::vector<std::array<double, 2>> Outline(double width, double height)
{
    std::vector<std::array<double, 2>> points;
    // Both ends are included, so this gives 21 * 4 = 84 points, with each corner twice, which does
    // no harm to a minimum or maximum. At i = 5 a 120 x 90 image gives (30, 0), (30, 90), (0,
    // 22.5) and (120, 22.5). Points between the corners are needed because a reprojected side is
    // curved and may reach furthest out between its ends.
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        points.push_back({t * width, 0});
        points.push_back({t * width, height});
        points.push_back({0, t * height});
        points.push_back({width, t * height});
    }
    return points;
}

// Where the output's pixels of the value lie on average, in output coordinates.
std::array<double, 2> Centroid(const Read& read, uint8_t value, int* count)
{
    double sx = 0, sy = 0;
    *count = 0;
    for (int row = 0; row < read.height; ++row) {
        for (int col = 0; col < read.width; ++col) {
            // Only exact matches count, so the warp has to use -r near: an interpolating kernel
            // would blend a marker with the background into other values.
            if (read.samples[static_cast<size_t>(row) * static_cast<size_t>(read.width) + static_cast<size_t>(col)] ==
                value) {
                const auto& g = read.geoTransform;
                sx += g[0] + (col + 0.5) * g[1] + (row + 0.5) * g[2];
                sy += g[3] + (col + 0.5) * g[4] + (row + 0.5) * g[5];
                ++*count;
            }
        }
    }
    // With no matching pixel the divisor becomes 1 and the result (0, 0) instead of NaN; the
    // caller tells this case by the count of 0.
    return {sx / std::max(*count, 1), sy / std::max(*count, 1)};
}

TEST(WarpReprojectRun, GridIsTheOutlineReprojectedWithTheInputsDetail)
{
    TempFolder folder;
    const Models m = Prepare(folder);
    // Neither extent, size nor resolution is given, so the grid checked below is the one the tool
    // chooses.
    RunResult run = RunTool({"warp", "-q", "-m", m.withCrs, m.image, folder / "out.tif", "-t_srs", "EPSG:4326"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Read out = ReadRaster(folder / "out.tif");
    EXPECT_NE(out.crsWkt.find("AUTHORITY[\"EPSG\",\"4326\"]]"), std::string::npos) << out.crsWkt;

    const auto outline = IndependentLonLat(folder, m.withCrs, Outline(120, 90));
    // The two ends of the image's diagonal, which is hypot(120, 90) = 150 input pixels long; their
    // distance in degrees over 150 is the expected pixel size.
    const auto diagonal = IndependentLonLat(folder, m.withCrs, {{0, 0}, {120, 90}});
    ASSERT_FALSE(outline.empty());
    ASSERT_EQ(diagonal.size(), 2u);
    // The bounding box of the outline in degrees, started from its first point, hence the check
    // for an empty list above.
    double minX = outline[0][0], maxX = minX, minY = outline[0][1], maxY = minY;
    for (const auto& p : outline) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    // As gdalwarp: square pixels, as many along the image's diagonal as the input has.
    const double pixel =
        std::hypot(diagonal[1][0] - diagonal[0][0], diagonal[1][1] - diagonal[0][1]) / std::hypot(120.0, 90.0);
    const auto& g = out.geoTransform;
    EXPECT_NEAR(g[1], pixel, 1e-6 * pixel);
    // Negative because rows run from north to south; the size equals the width, which makes the
    // pixels square.
    EXPECT_NEAR(g[5], -pixel, 1e-6 * pixel);
    EXPECT_EQ(g[2], 0.0);
    EXPECT_EQ(g[4], 0.0);
    // The top left corner sits on the bounding box itself and gets a tight tolerance. The right
    // and bottom edges follow from a whole number of pixels, so they may miss the box by up to
    // half a pixel: a span of 100.4 pixels rounded to 100 ends 0.4 short.
    EXPECT_NEAR(g[0], minX, 1e-3 * pixel);
    EXPECT_NEAR(g[3], maxY, 1e-3 * pixel);
    EXPECT_NEAR(g[0] + out.width * g[1], maxX, 0.5 * pixel);
    EXPECT_NEAR(g[3] + out.height * g[5], minY, 0.5 * pixel);
}

TEST(WarpReprojectRun, MarkedPixelsLandWhereTheIndependentChainPutsThem)
{
    TempFolder folder;
    const Models m = Prepare(folder);
    std::vector<std::array<double, 2>> centres;
    for (const Marker& marker : kMarkers) {
        // Markers are compared by their centres, as Centroid averages the centres of output
        // pixels.
        centres.push_back({marker.col + 0.5, marker.row + 0.5});
    }
    const auto expected = IndependentLonLat(folder, m.withCrs, centres);
    ASSERT_EQ(expected.size(), std::size(kMarkers));
    // An input pixel is some 0.0095 degrees wide and 0.0045 high here; the output's pixels are a
    // fifth of that, so that each marker covers some twenty of them.
    const double inputPixel[2] = {0.0095, 0.0045};
    // The centroids are within a tenth of an input pixel of the chain's, and the threshold more.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // How far a centroid may be off, scaled by inputPixel per axis: 0.1 allows 0.00095 degrees
        // of longitude, half an output pixel. Cases that approximate add their threshold, 0.125
        // for the default and 0.5 where -et gives it.
        double tolerance; // input pixels
    };
    const Case cases[] = {
        {"exact", {"-et", "0"}, 0.1},
        {"exact, 4 threads", {"-et", "0", "--threads", "4"}, 0.1},
        {"default threshold", {}, 0.1 + 0.125},
        {"default threshold, 4 threads", {"--threads", "4"}, 0.1 + 0.125},
        {"threshold 0.5", {"-et", "0.5", "--threads", "2"}, 0.1 + 0.5},
    };
    std::map<std::string, std::vector<uint8_t>> results;
    for (const Case& c : cases) {
        // The resolution is a fifth of inputPixel on both axes: 0.0095 / 5 = 0.0019 and 0.0045 / 5
        // = 0.0009.
        std::vector<std::string> arguments{"warp",  "-q",        "-m", m.withCrs, m.image, folder / "out.tif",
                                           "--crs", "EPSG:4326", "-r", "near",    "-tr",   "0.0019",
                                           "0.0009"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        RunResult run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        const Read out = ReadRaster(folder / "out.tif");
        // Rows of the output far longer than the shortest run the row approximation takes.
        EXPECT_GT(out.width, 600) << c.name;
        for (size_t k = 0; k < std::size(kMarkers); ++k) {
            int count = 0;
            const std::array<double, 2> at = Centroid(out, kMarkers[k].value, &count);
            // A marker nominally covers 5 x 5 = 25 output pixels. The bounds leave room for its
            // turned outline on the output grid, yet catch a marker that is lost, cut or smeared,
            // whose centroid would mean little.
            EXPECT_GE(count, 12) << c.name << ", marker " << k;
            EXPECT_LE(count, 40) << c.name << ", marker " << k;
            EXPECT_NEAR(at[0], expected[k][0], c.tolerance * inputPixel[0]) << c.name << ", marker " << k;
            EXPECT_NEAR(at[1], expected[k][1], c.tolerance * inputPixel[1]) << c.name << ", marker " << k;
        }
        // Kept under the case's name for the comparisons after the loop. These look up by the same
        // text, and operator[] makes an empty entry for an unknown name, so a renamed case needs
        // its new name there too.
        results[c.name] = out.samples;
    }
    // Each thread's copy of the chain maps as the first does.
    EXPECT_EQ(results["exact"], results["exact, 4 threads"]);
    EXPECT_EQ(results["default threshold"], results["default threshold, 4 threads"]);
}

// gdalwarp over the same raster's control points (-order 1) on a model they fix exactly.
TEST(WarpReprojectRun, AgreesWithGdalwarpOnAnAffineModel)
{
    TempFolder folder;
    WriteMarkedImage(folder / "marked.png");
    // The fourth corner completes the parallelogram, 360000 + 294000 - 300000 = 354000 and 7006000
    // + 6955000 - 7000000 = 6961000, so one affine map goes through all four. Moving a single
    // corner would break that, and gdalwarp's first order polynomial would no longer match the
    // triangles.
    const double corners[][4] = {
        {0, 0, 300000, 7000000}, {120, 0, 360000, 7006000}, {0, 90, 294000, 6955000}, {120, 90, 354000, 6961000}};
    std::string gcps, lines = "#CRS: EPSG:3067\n";
    for (const auto& p : corners) {
        char text[160];
        // Each corner is written twice from the same numbers, as a -gcp option for gdal_translate
        // and as a control point line for `fit`, so both programs work from one set of points.
        std::snprintf(text, sizeof text, " -gcp %g %g %.3f %.3f", p[0], p[1], p[2], p[3]);
        gcps += text;
        std::snprintf(text, sizeof text, "%g %g %.3f %.3f\n", p[0], p[1], p[2], p[3]);
        lines += text;
    }
    std::string out;
    // gcp.tif carries the corners as ground control points with their CRS. gdalwarp takes its
    // transformation from them, while pwxform takes its own from the model and reads the same file
    // as the image.
    ASSERT_EQ(RunApp("gdal_translate -q -of GTiff -a_srs EPSG:3067" + gcps + " '" + folder / "marked.png" + "' '" +
                         folder / "gcp.tif" + "'",
                     &out),
              0)
        << out;
    tooltest::WriteText(folder / "g.points", lines);
    ASSERT_EQ(RunTool({"fit", folder / "g.points", "-o", folder / "m.pwm"}).exitCode, 0);
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    // The first case compares the grids the two programs pick themselves. The second fixes 1.3 by
    // 0.6 degrees at 700 x 400, so that the pixels are compared on a grid neither has chosen.
    const Case cases[] = {{"the suggested grid", {}},
                          {"a given grid", {"-te", "22.9", "62.6", "24.2", "63.2", "-ts", "700", "400"}}};
    for (const Case& c : cases) {
        std::string extra;
        for (const std::string& option : c.options) {
            extra += " " + option;
        }
        // -overwrite is needed from the second case on: without it gdalwarp would warp into the
        // existing theirs.tif and keep that file's grid.
        ASSERT_EQ(RunApp("gdalwarp -q -overwrite -order 1 -t_srs EPSG:4326 -r near -et 0" + extra + " '" +
                             folder / "gcp.tif" + "' '" + folder / "theirs.tif" + "'",
                         &out),
                  0)
            << out;
        std::vector<std::string> arguments{
            "warp", "-q",  "-m", folder / "m.pwm", folder / "gcp.tif", folder / "ours.tif", "-t_srs", "EPSG:4326", "-r",
            "near", "-et", "0"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        RunResult run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        const Read ours = ReadRaster(folder / "ours.tif");
        const Read theirs = ReadRaster(folder / "theirs.tif");
        // Equal sizes have to be certain before the samples are compared by a shared index.
        ASSERT_EQ(ours.width, theirs.width) << c.name;
        ASSERT_EQ(ours.height, theirs.height) << c.name;
        for (int k = 0; k < 6; ++k) {
            // Absolute near zero and relative for large values: 1e-9 for a rotation term of 0,
            // about 2.4e-8 for an origin near 23 degrees.
            EXPECT_NEAR(ours.geoTransform[k], theirs.geoTransform[k], 1e-9 * (1 + std::fabs(theirs.geoTransform[k])))
                << c.name << ", coefficient " << k;
        }
        size_t differ = 0;
        for (size_t i = 0; i < ours.samples.size(); ++i) {
            // Counts differing pixels for the limit of one in 10000, rounded down: the 700 x 400
            // grid has 280000 pixels and may differ in 28.
            differ += ours.samples[i] != theirs.samples[i] ? 1 : 0;
        }
        // The same source positions but for rounding: a pixel centre on a source pixel's edge may go either way.
        EXPECT_LE(differ, ours.samples.size() / 10000) << c.name;
    }
}

TEST(WarpReprojectRun, TargetNamingTheModelsCrsChangesNothing)
{
    TempFolder folder;
    const Models m = Prepare(folder);
    // The reference output, made without naming a target CRS.
    ASSERT_EQ(RunTool({"warp", "-q", "-m", m.withCrs, m.image, folder / "plain.tif"}).exitCode, 0);
    std::string wkt;
    ASSERT_EQ(RunApp("gdalsrsinfo -o wkt2 EPSG:3067 > '" + folder / "3067.wkt" + "'", &wkt), 0) << wkt;
    // The same CRS once as a code and once as a WKT 2 file, so the tool has to compare what the
    // definitions mean and not their text. The explicit std::string gives both list elements one
    // type, which the loop's braced list needs.
    for (const std::string& target : {std::string("EPSG:3067"), folder / "3067.wkt"}) {
        for (const char* flag : {"--crs", "-t_srs"}) {
            RunResult run = RunTool({"warp", "-q", "-m", m.withCrs, m.image, folder / "same.tif", flag, target});
            ASSERT_EQ(run.exitCode, 0) << target << ": " << run.err;
            // Whole files are compared, so this covers the grid, the CRS label and other metadata
            // along with the pixels.
            EXPECT_EQ(tooltest::ReadText(folder / "same.tif"), tooltest::ReadText(folder / "plain.tif"))
                << flag << " " << target;
        }
    }
}

TEST(WarpReprojectRun, AssignedCrsNamesTheCrsOfAModelWithoutOne)
{
    TempFolder folder;
    const Models m = Prepare(folder);
    // The two references come from the model that carries EPSG:3067: one in that CRS, the other
    // reprojected to EPSG:4326.
    ASSERT_EQ(RunTool({"warp", "-q", "-m", m.withCrs, m.image, folder / "crs.tif"}).exitCode, 0);
    ASSERT_EQ(
        RunTool({"warp", "-q", "-m", m.withCrs, m.image, folder / "crs-4326.tif", "-t_srs", "EPSG:4326"}).exitCode, 0);
    // The same bytes as the model that carries the CRS: labelled, not reprojected.
    ASSERT_EQ(
        RunTool({"warp", "-q", "-m", m.withoutCrs, m.image, folder / "named.tif", "-a_srs", "EPSG:3067"}).exitCode, 0);
    EXPECT_EQ(tooltest::ReadText(folder / "named.tif"), tooltest::ReadText(folder / "crs.tif"));
    // With both options -a_srs says what the model's output is in and -t_srs where it should go,
    // so the result has to equal the reprojection of the model with its own CRS.
    ASSERT_EQ(RunTool({"warp", "-q", "-m", m.withoutCrs, m.image, folder / "named-4326.tif", "-a_srs", "EPSG:3067",
                       "-t_srs", "EPSG:4326"})
                  .exitCode,
              0);
    EXPECT_EQ(tooltest::ReadText(folder / "named-4326.tif"), tooltest::ReadText(folder / "crs-4326.tif"));
}

TEST(WarpReprojectRun, CrsErrorsSayWhatToGive)
{
    TempFolder folder;
    const Models m = Prepare(folder);
    const std::string out = folder / "keep.tif";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // The second case shows that -a_srs is refused even when it names the CRS the model already
    // has, and the third that a -t_srs beside it makes no difference. Messages about the target
    // say --crs although -t_srs was given, whereas -a_srs is reported under its own name.
    const Case cases[] = {
        {{"-m", m.withoutCrs, "-t_srs", "EPSG:4326"},
         "pwxform: --crs EPSG:4326: the model has no CRS to reproject from; assign the model's CRS too\n"},
        {{"-m", m.withCrs, "-a_srs", "EPSG:3067"},
         "pwxform: -a_srs EPSG:3067: the model's output is in ETRS89 / TM35FIN(E,N) (EPSG:3067) already; an "
         "assigned CRS only names the CRS of a model without one (to reproject, give the output CRS instead)\n"},
        {{"-m", m.withCrs, "-a_srs", "EPSG:4326", "-t_srs", "EPSG:4326"},
         "pwxform: -a_srs EPSG:4326: the model's output is in ETRS89 / TM35FIN(E,N) (EPSG:3067) already; an "
         "assigned CRS only names the CRS of a model without one (to reproject, give the output CRS instead)\n"},
        {{"-m", m.withoutCrs, "-a_srs", "nonsense"}, "pwxform: -a_srs nonsense: not a CRS GDAL knows\n"},
        {{"-m", m.withCrs, "-t_srs", "EPSG:999999"}, "pwxform: --crs EPSG:999999: not a CRS GDAL knows\n"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that a run which touched the output before failing would
        // show in the last check.
        tooltest::WriteText(out, "before");
        std::vector<std::string> arguments{"warp", "-q", m.image, out};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunResult run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 1) << c.err;
        // The whole of the error output has to match, so a change to a message's wording, or an
        // extra line from a library, has to be reflected in the table above.
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(tooltest::ReadText(out), "before") << c.err;
    }
}

} // namespace
