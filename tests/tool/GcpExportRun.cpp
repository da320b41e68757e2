// pwxform export-gcps: the model's control points as GDAL GCPs on a copy of its raster, which a
// fit reads back into a model with the same answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"

namespace {

using tooltest::RunTool;
using tooltest::TempFolder;

// Sends a model's control points through a raster and back through a fit. The refitted model must
// print the same text for a few points as the first one did.
TEST(GcpExportRun, TheGcpsFitBackToTheSameAnswersInVrtAndGtiff)
{
    TempFolder folder;
    std::string out;
    // A blank 20 by 20 image for export-gcps to copy; the four outer control points below lie at
    // its corners.
    ASSERT_EQ(tooltest::RunApp("gdal_create -q -of GTiff -outsize 20 20 -bands 1 " + folder / "img.tif", &out), 0)
        << out;
    // The CRS line gives the model EPSG:3067, which gdalinfo has to find again in each export.
    tooltest::WriteText(folder / "g.txt", "#CRS: EPSG:3067\n0 0 385000 6672000\n20 0 385200 6672010\n"
                                          "20 20 385190 6671800\n0 20 384990 6671790\n7 9 385071 6671905\n");
    // With --outside none a point outside the triangles has no image. The refit uses the same
    // flag, so both models treat the outside alike.
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm", "--outside", "none"}).exitCode, 0);
    const std::string points = "3 4\n10 10\n19 1\n0.5 19.5\n";
    // All four points lie inside the 20 by 20 square. This output is the reference for each refit.
    tooltest::RunResult expected = RunTool({"transform", "-m", folder / "m.pwm"}, points);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;

    struct Case {
        std::string output;
        std::vector<std::string> flags;
        const char* driver; // as gdalinfo names it
        bool refit;         // a name fit reads GCPs from
    };
    // The first two names choose the driver by their extension. The extension .gcp names none, so
    // that case passes -of.
    const std::vector<Case> cases{
        {"out.vrt", {}, "VRT", true}, {"out.tif", {}, "GTiff", true}, {"out.gcp", {"-of", "GTiff"}, "GTiff", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> arguments{"export-gcps", folder / "m.pwm", "--raster", folder / "img.tif",
                                           "-o",          folder / c.output};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        tooltest::RunResult run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "5 GCPs written to " + folder / c.output + "\n");
        EXPECT_EQ(run.err, "pwxform: note: GDAL re-fits GCPs when it warps (a polynomial, or -tps), so its result is "
                           "near the model's but not the same\n");
        ASSERT_EQ(tooltest::RunApp("gdalinfo " + folder / c.output, &out), 0) << out;
        EXPECT_NE(out.find(std::string("Driver: ") + c.driver), std::string::npos) << out;
        EXPECT_NE(out.find("GCP Projection"), std::string::npos) << out;
        EXPECT_NE(out.find("ID[\"EPSG\",3067]"), std::string::npos) << out;

        // Under this name fit would not look for GCPs, so gdalinfo's report is as far as the case
        // goes.
        if (!c.refit) {
            continue;
        }
        tooltest::RunResult refit = RunTool({"fit", folder / c.output, "-o", folder / "back.pwm", "--outside", "none"});
        ASSERT_EQ(refit.exitCode, 0) << refit.err;
        tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "back.pwm"}, points);
        // Equal text means the GCPs kept enough digits in the file for the triangles to come out
        // the same.
        EXPECT_EQ(mapped.out, expected.out);
    }

    // A model without triangles has no control points to write, and nothing is left behind.
    tooltest::WriteText(folder / "two.txt", "0 0 385000 6672000\n20 0 385200 6672010\n");
    // Two points give a valid model, a helmert piece 0 alone, so it is the export that fails and
    // not the fit.
    ASSERT_EQ(RunTool({"fit", folder / "two.txt", "-o", folder / "two.pwm"}).exitCode, 0);
    tooltest::RunResult refused =
        RunTool({"export-gcps", folder / "two.pwm", "--raster", folder / "img.tif", "-o", folder / "two.vrt"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "pwxform: the model has no triangles to write (a triangulation file needs at least one)\n");
    EXPECT_FALSE(tooltest::Exists(folder / "two.vrt"));
}

} // namespace
