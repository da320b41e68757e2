// A spline fit over the whole image: the image as the default extent (a raster's own GCPs, or
// --image), the skirt continuing the mesh without a seam, a warp that says when its input
// reaches beyond the mesh, and an extent that is in the source (pixel) plane.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using tooltest::RunApp;
using tooltest::RunTool;
using tooltest::TempFolder;

// Control points well inside a 400 x 300 image, on a map that bends, so that the spline's
// affine part is far from the spline at the image's edges.
Point Bent(Point p)
{
    // No affine map can follow the x*y and x*x terms, and they grow with distance from the origin.
    // At the corner (400, 300) they add 240 to X and 160 to Y, against 8.4 and 4.9 at the first
    // control point (70, 60).
    return {500000 + 2 * p.x + 0.002 * p.x * p.y, 6700000 - 2 * p.y + 0.001 * p.x * p.x};
}

struct Scan {
    TempFolder folder;
    std::string gcpText;
    std::string gcpOptions;
};

// Leaves g.txt, plain.tif and gcp.tif in the scan's folder, so a test calls it before it runs the
// tool. It returns void because a failing ASSERT_EQ leaves the function with a bare return.
void Prepare(Scan& scan)
{
    std::ostringstream lines, options;
    // Seventeen significant digits bring a double back exactly. With the default six, 6699884.9
    // would be written as 6.69988e+06 and the points would no longer follow Bent.
    lines.precision(17);
    options.precision(17);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) {
            // The 7 * j and 5 * i terms slant the grid. x runs from 70 to 70 + 255 + 14 = 339 and
            // y from 60 to 60 + 180 + 15 = 255. The refusal expected in
            // TheExtentIsInTheSourcePlane quotes these bounds, so a change here must be carried
            // there.
            Point p{70 + 85.0 * i + 7 * j, 60 + 90.0 * j + 5 * i};
            Point m = Bent(p);
            lines << p.x << " " << p.y << " " << m.x << " " << m.y << "\n";
            options << " -gcp " << p.x << " " << p.y << " " << m.x << " " << m.y;
        }
    }
    scan.gcpText = lines.str();
    tooltest::WriteText(scan.folder / "g.txt", scan.gcpText);
    std::string out;
    ASSERT_EQ(RunApp("gdal_create -q -of GTiff -outsize 400 300 -bands 1 -burn 128 '" + scan.folder / "plain.tif" + "'",
                     &out),
              0)
        << out;
    // The raster gets the same twelve points as g.txt, so fits from the text and from the raster
    // start from the same data.
    ASSERT_EQ(RunApp("gdal_translate -q -a_srs EPSG:3067" + options.str() + " '" + scan.folder / "plain.tif" + "' '" +
                         scan.folder / "gcp.tif" + "'",
                     &out),
              0)
        << out;
}

std::string ExtentOf(const std::string& fitOut)
{
    size_t over = fitOut.find(" samples over ");
    size_t end = fitOut.find(" (tolerance", over);
    // The 14 is the length of " samples over ", so "samples over 0 0 to 400 300 (tolerance" yields
    // "0 0 to 400 300". A missing marker gives an empty string, which the caller counts as not
    // meshing the image.
    return over == std::string::npos || end == std::string::npos ? "" : fitOut.substr(over + 14, end - over - 14);
}

TEST(SplineImageRun, TheImageIsTheDefaultExtent)
{
    Scan scan;
    Prepare(scan);
    const std::string whole = "0 0 to 400 300";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // True where the fit must report exactly the image's extent; a larger mesh counts as false
        // too.
        bool meshesTheImage;
    };
    const Case cases[] = {
        {"the raster's own GCPs", {"fit", scan.folder / "gcp.tif"}, true},
        {"--image COLSxROWS", {"fit", scan.folder / "g.txt", "--image", "400x300"}, true},
        {"--image RASTER", {"fit", scan.folder / "g.txt", "--image", scan.folder / "plain.tif"}, true},
        {"neither", {"fit", scan.folder / "g.txt"}, false},
        {"--extent over --image", {"fit", scan.folder / "gcp.tif", "--extent", "-10,-10,410,310"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-o", scan.folder / "m.pwm", "--method", "tps", "--tolerance", "0.05"});
        tooltest::RunResult fit = RunTool(arguments);
        ASSERT_EQ(fit.exitCode, 0) << c.name << fit.err;
        EXPECT_EQ(ExtentOf(fit.out) == whole, c.meshesTheImage) << c.name << ": " << fit.out;
        // A warp of the image says when it reaches beyond the mesh.
        tooltest::RunResult warp = RunTool({"warp", "-q", "-m", scan.folder / "m.pwm", scan.folder / "gcp.tif",
                                            scan.folder / "out.tif", "-ts", "40", "30"});
        ASSERT_EQ(warp.exitCode, 0) << c.name << warp.err;
        bool noted = warp.err.find("pwxform: note: the input (0 0 to 400 300) reaches beyond the spline model's "
                                   "mesh (") != std::string::npos;
        // Only "neither" leaves part of the image outside the mesh. The --extent case also has
        // meshesTheImage false, but its -10 to 410 by -10 to 310 encloses the 400 x 300 input, so
        // no note is due.
        EXPECT_EQ(noted, !c.meshesTheImage && std::string(c.name) == "neither") << c.name << ": " << warp.err;
    }
}

TEST(SplineImageRun, TheSkirtContinuesTheMeshWithoutASeam)
{
    Scan scan;
    Prepare(scan);
    ASSERT_EQ(RunTool({"fit", scan.folder / "g.txt", "-o", scan.folder / "skirt.pwm", "--method", "tps", "--image",
                       "400x300", "--tolerance", "0.05"})
                  .exitCode,
              0);
    tooltest::RunResult alone = RunTool({"fit", scan.folder / "g.txt", "-o", scan.folder / "alone.pwm", "--method",
                                         "tps", "--image", "400x300", "--tolerance", "0.05", "--outside", "default"});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    // Piece 0 alone, the spline's affine part, is far off at the image's edge.
    const std::string seam = "largest jump at the hull ";
    ASSERT_NE(alone.out.find(seam), std::string::npos) << alone.out;
    // stod reads the number at the start of the remaining text and ignores what follows it. The
    // assertion above must come first, since npos plus the length would wrap to a position in
    // unrelated text.
    EXPECT_GT(std::stod(alone.out.substr(alone.out.find(seam) + seam.size())), 10.0) << alone.out;

    std::vector<Point> across;
    // Each t adds two pairs, one astride the edge x = 400 and one astride the edge y = 0. Partners
    // are neighbours in the list, which the loop stepping by 2 relies on.
    for (double t : {0.1, 0.5, 0.9}) {
        across.push_back({400 - 1e-5, 300 * t});
        across.push_back({400 + 1e-5, 300 * t});
        across.push_back({400 * t, -1e-5});
        across.push_back({400 * t, 1e-5});
    }
    for (const char* model : {"skirt.pwm", "alone.pwm"}) {
        std::vector<Point> images =
            tooltest::ReadPoints(RunTool({"transform", "-m", scan.folder / model}, tooltest::PointLines(across)).out);
        // The loop below reads images[k] and images[k + 1], so a short reply has to end the test
        // here.
        ASSERT_EQ(images.size(), across.size());
        double largest = 0;
        for (size_t k = 0; k < images.size(); k += 2) {
            largest = std::max(largest, std::hypot(images[k].x - images[k + 1].x, images[k].y - images[k + 1].y));
        }
        if (std::string(model) == "skirt.pwm") {
            EXPECT_LT(largest, 1e-3) << model; // two steps of 1e-5 pixels at a few metres a pixel
        } else {
            EXPECT_GT(largest, 10.0) << model;
        }
    }
}

TEST(SplineImageRun, TheExtentIsInTheSourcePlane)
{
    Scan scan;
    Prepare(scan);
    // Map coordinates where pixels belong: refused, and nothing written.
    tooltest::RunResult map = RunTool({"fit", scan.folder / "g.txt", "-o", scan.folder / "m.pwm", "--method", "tps",
                                       "--extent", "500000,6699000,501000,6700000"});
    EXPECT_EQ(map.exitCode, 1);
    EXPECT_EQ(map.err, "pwxform: " + scan.folder / "g.txt" +
                           ": the extent 500000 6699000 to 501000 6700000 does not overlap the control points' source "
                           "extent 70 60 to 339 255: it is in the source (pixel) plane, as the points' x y are\n");
    EXPECT_FALSE(tooltest::Exists(scan.folder / "m.pwm"));

    // Without --method the fit makes triangles, so a well-formed --image is refused as well.
    tooltest::RunResult triangles =
        RunTool({"fit", scan.folder / "g.txt", "-o", scan.folder / "m.pwm", "--image", "400x300"});
    EXPECT_EQ(triangles.exitCode, 1);
    EXPECT_EQ(triangles.err, "pwxform: --image is for --method tps: the triangles end at the control points' hull\n");
    tooltest::RunResult bad = RunTool(
        {"fit", scan.folder / "g.txt", "-o", scan.folder / "m.pwm", "--method", "tps", "--image", "400 by 300"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "pwxform: --image \"400 by 300\": expected COLSxROWS with two positive whole numbers\n");

    tooltest::RunResult help = RunTool({"fit", "--help"});
    EXPECT_NE(help.out.find("in the source (pixel) plane"), std::string::npos) << help.out;
}

} // namespace
