// Formats whose driver writes files beside the raster (ENVI's header, AAIGrid's .prj): they are
// placed with it under the names GDAL reads back, and none is left under a temporary name. The
// formats that hold no CRS (PNG, JPEG) get it in an .aux.xml, as gdalwarp writes it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolTestSupport.h"

namespace {

using tooltest::RunApp;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

// Returns void because the ASSERT macros need it. A fatal failure here ends only this function,
// not the test that called it.
void PrepareModelAndImage(const TempFolder& folder)
{
    // Source y is negative downwards, so the bottom of the 30 rows is -30. The 40 x 30 pixels
    // cover 40 x 30 map units, one unit per pixel.
    tooltest::WriteText(folder / "g.points", "#CRS: EPSG:3067\nmapX,mapY,sourceX,sourceY,enable\n"
                                             "500000,7000000,0,0,1\n500040,7000000,40,0,1\n"
                                             "500000,6999970,0,-30,1\n500040,6999970,40,-30,1\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.points", "-o", folder / "m.pwm"}).exitCode, 0);
    std::string out;
    // The image is created without a coordinate system, so the EPSG:3067 found in the outputs
    // later comes from the points file through the model.
    ASSERT_EQ(RunApp("gdal_create -q -of GTiff -outsize 40 30 -bands 1 -burn 9 '" + folder / "in.tif" + "'", &out), 0)
        << out;
}

TEST(WarpSideFilesRun, SideFilesArePlacedUnderTheOutputsNameAndGdalReadsThem)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    struct Case {
        std::string format;
        std::string output;
        std::string side;
    };
    const std::vector<Case> cases = {
        {"ENVI", "map.envi", "map.hdr"},
        {"ENVI", "plain", "plain.hdr"},
        {"AAIGrid", "grid.asc", "grid.prj"},
        {"PNG", "map.png", "map.png.aux.xml"},
        {"JPEG", "photo.jpg", "photo.jpg.aux.xml"},
    };
    for (const Case& c : cases) {
        RunResult run =
            RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", folder / c.output, "-of", c.format});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(", with " + folder / c.side + "\n"), std::string::npos) << run.out;
        std::string info;
        ASSERT_EQ(RunApp("gdalinfo '" + folder / c.output + "'", &info), 0) << info;
        EXPECT_NE(info.find(folder / c.side), std::string::npos) << info;
        std::string crs;
        ASSERT_EQ(RunApp("gdalsrsinfo -o epsg '" + folder / c.output + "'", &crs), 0) << crs;
        EXPECT_NE(crs.find("EPSG:3067"), std::string::npos) << c.format << ": " << crs;
    }
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"g.points", "grid.asc", "grid.prj", "in.tif", "m.pwm", "map.envi", "map.hdr",
                                        "map.pgw", "map.png", "map.png.aux.xml", "photo.jgw", "photo.jpg",
                                        "photo.jpg.aux.xml", "plain", "plain.hdr"}));
}

TEST(WarpSideFilesRun, ASideFileThatCannotBePlacedFailsTheWarpAndLeavesNothingBehind)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    tooltest::WriteText(folder / "grid.asc", "the old file");
    // A directory occupies the name the side file needs, so that file cannot be put there.
    ASSERT_EQ(RunApp("mkdir '" + folder / "grid.prj" + "'"), 0);
    // Taken after the obstacle and the old output are in place, so both must still be listed
    // afterwards.
    const std::vector<std::string> before = folder.Names();
    RunResult run =
        RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", folder / "grid.asc", "-of", "AAIGrid"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("pwxform: " + folder / "grid.prj" +
                                ": cannot place the file GDAL wrote beside the "
                                "output: ",
                            0),
              0u)
        << run.err;
    // The first newline is also the last character: the error is a single line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // The raster's own name was free to be replaced, yet the old content must survive when its
    // side file fails.
    EXPECT_EQ(tooltest::ReadText(folder / "grid.asc"), "the old file");
    EXPECT_EQ(folder.Names(), before);
}

} // namespace
