// pwxform fit with two control points (a helmert piece 0 alone) and with a projective piece 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using tooltest::RunTool;
using tooltest::TempFolder;

TEST(DefaultPieceRun, TwoKnownCornersPlaceTheMapWithANote)
{
    TempFolder folder;
    // Two corners of a scanned sheet: pixel 0 0 and 1000 0 on a map turned a quarter and scaled.
    tooltest::WriteText(folder / "g.txt", "0 0 500000 7000000\n1000 0 500000 7002000\n");
    tooltest::RunResult run = RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "2 control points, 1 piece: piece 0 helmert least squares, no exact affines on the Delaunay triangles");
    EXPECT_EQ(
        run.err,
        "pwxform: note: 2 control points enclose no triangle: the model is piece 0 alone, a helmert through both\n");
    tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "m.pwm"}, "500 500\n");
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err;
    std::vector<Point> points = tooltest::ReadPoints(mapped.out);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].x, 499000, 1e-6);
    EXPECT_NEAR(points[0].y, 7001000, 1e-6);

    struct Refusal {
        std::vector<std::string> flags;
        std::string err;
    };
    const std::vector<Refusal> refusals{
        {{"--default", "affine"}, ": an affine default piece needs at least 3 points, got 2\n"},
        {{"--outside", "none"},
         ": 2 control points enclose no triangle, so --outside none would leave no point an image; leave it out for "
         "a helmert piece 0 alone\n"},
    };
    for (const Refusal& r : refusals) {
        std::vector<std::string> arguments{"fit", folder / "g.txt", "-o", folder / "x.pwm"};
        arguments.insert(arguments.end(), r.flags.begin(), r.flags.end());
        tooltest::RunResult refused = RunTool(arguments);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, "pwxform: " + folder / "g.txt" + r.err);
    }
}

TEST(DefaultPieceRun, ProjectivePieceZeroNeedsFourPoints)
{
    TempFolder folder;
    tooltest::WriteText(folder / "three.txt", "0 0 0 0\n1 0 1 0\n0 1 0 1\n");
    tooltest::RunResult refused =
        RunTool({"fit", folder / "three.txt", "-o", folder / "m.pwm", "--default", "projective"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "pwxform: " + folder / "three.txt" + ": a projective default piece needs at least 4 points, got 3\n");
    // The unit square onto a quadrilateral: (1, 1) goes to (2, 2), and the rest follows the homography.
    tooltest::WriteText(folder / "four.txt", "0 0 0 0\n1 0 1 0\n0 1 0 1\n1 1 2 2\n");
    tooltest::RunResult run = RunTool(
        {"fit", folder / "four.txt", "-o", folder / "m.pwm", "--default", "projective", "--outside", "default"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "4 control points, 3 pieces: piece 0 projective least squares, "
                                                     "pieces 1 to 2 exact affines on the Delaunay triangles");
    // That homography is X = 2x / (3 - x - y), Y = 2y / (3 - x - y): (3, 3) lies beyond the line
    // it sends to infinity and maps to (-2, -2).
    tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "m.pwm"}, "3 3\n-1 0.5\n");
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err;
    std::vector<Point> points = tooltest::ReadPoints(mapped.out);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].x, -2, 1e-12);
    EXPECT_NEAR(points[0].y, -2, 1e-12);
    EXPECT_NEAR(points[1].x, -2 / 3.5, 1e-12);
    EXPECT_NEAR(points[1].y, 1 / 3.5, 1e-12);
}

} // namespace
