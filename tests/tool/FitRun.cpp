// pwxform fit and transform, end to end: exact control points, barycentric interpolation inside
// triangles, the inverse round trip, and the errors of bad control point files.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/Delaunay.h"
#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using tooltest::RunTool;
using tooltest::TempFolder;

// Control points in a pixel frame, irregular inside a straight-edged outline (so that no sliver
// triangle lines the hull), bent onto map coordinates smoothly, so that every triangle has its
// own affine and none folds over.
struct ControlSet {
    // The two vectors run in parallel: index k holds the pixel position and the map position of
    // one control point.
    std::vector<Point> source, target;
    // The same pairs as a control point file. A comment takes its first line, so point k stands on
    // line k + 2.
    std::string text;
};

// Builds a 5 by 5 grid row by row, so node (i, j) has index 5 * j + i. The points go into the
// vectors as doubles and into the text as decimals; the tests fit the text and check the tool's
// answers against the vectors.
ControlSet MakeControlSet()
{
    // source and target must be filled before text, which is written from them point by point.
    ControlSet set;
    const double xs[] = {0, 97, 203, 311, 400};
    const double ys[] = {0, 71, 155, 240, 300};
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            // Just the nine nodes off the outline are shifted. The sixteen on it keep their place,
            // so each side of the rectangle 0 to 400 by 0 to 300 stays straight.
            bool inner = i > 0 && i < 4 && j > 0 && j < 4;
            // The shift is 0 to 36 in x and 0 to 21 in y, less than the smallest gap between grid
            // lines (89 and 60), so nodes keep their order. Node (2, 1) has (14 + 3) % 5 = 2 and
            // (6 + 5) % 4 = 3, and so moves from (203, 71) to (221, 92).
            double x = xs[i] + (inner ? 9.0 * ((i * 7 + j * 3) % 5) : 0.0);
            double y = ys[j] + (inner ? 7.0 * ((i * 3 + j * 5) % 4) : 0.0);
            set.source.push_back({x, y});
            // The x * y and x * x terms keep this from being one affine, so a point mapped by the
            // wrong triangle's piece shows up as an error. Y falls as y grows, which mirrors every
            // triangle alike. The corner (400, 300) goes to 512000 + 800 + 120 = 512920 and
            // 4212000 - 600 + 80 = 4211480.
            set.target.push_back({512000 + 2 * x + 0.001 * x * y, 4212000 - 2 * y + 0.0005 * x * x});
        }
    }
    set.text = "# pixel x y, map X Y\n";
    std::ostringstream out;
    // Seventeen significant digits bring each double back unchanged when read. The stream's
    // default of six would round the map coordinates, which have up to seven digits before the
    // decimal point, and the comparisons with the vectors would fail.
    out.precision(17);
    for (size_t k = 0; k < set.source.size(); ++k) {
        // Even points separate x and y by a space and odd ones by a comma, so one file exercises
        // both separators.
        out << set.source[k].x << (k % 2 ? "," : " ") << set.source[k].y << " " << set.target[k].x << " "
            << set.target[k].y << "\n";
    }
    set.text += out.str();
    return set;
}

// A NaN or infinite coordinate in one of the points gives a distance that is not below a
// tolerance, so EXPECT_LT fails on it too.
double Distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Fits the grid, maps known points forward and feeds that output back through the inverse.
// Exactness at the control points and inside the triangles is checked against values computed
// here, without the model file.
TEST(FitRun, PiecesReproduceControlPointsAndInterpolateInsideTriangles)
{
    TempFolder folder;
    ControlSet set = MakeControlSet();
    tooltest::WriteText(folder / "gcps.txt", set.text);
    tooltest::RunResult fit = RunTool({"fit", folder / "gcps.txt", "-o", folder / "m.pwm"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    // The test triangulates the same points itself. The list gives the piece count expected in the
    // summary and the corners for the interpolated points further down.
    std::vector<piecewise::kit::Triangle> triangles = piecewise::kit::DelaunayTriangles(set.source);
    // The skirt after the triangles: no seam at the hull.
    std::string expectedHead = "25 control points, ";
    // Only the start is compared, because the total number of pieces that follows depends on the
    // skirt.
    EXPECT_EQ(fit.out.substr(0, expectedHead.size()), expectedHead);
    // Piece numbers follow a fixed layout: 0 for the default piece, 1 to n for n triangles, and
    // the skirt from n + 1 on. The skirt's last number is left open.
    std::string pieces = " pieces: piece 0 affine least squares, pieces 1 to " + std::to_string(triangles.size()) +
                         " exact affines on the Delaunay triangles, pieces " + std::to_string(triangles.size() + 1) +
                         " to ";
    EXPECT_NE(fit.out.find(pieces), std::string::npos) << fit.out;
    const std::string seam = " a skirt beyond the hull\noutside the triangles: skirt, largest jump at the hull ";
    size_t jump = fit.out.find(seam);
    // This has to stop the test: with npos, jump + seam.size() would wrap round to a small offset
    // and the number would be read from the wrong place.
    ASSERT_NE(jump, std::string::npos) << fit.out;
    // stod reads the number at the start of the rest and ignores what follows it.
    EXPECT_LT(std::stod(fit.out.substr(jump + seam.size())), 1e-6) << fit.out;
    EXPECT_NE(fit.out.find("\npiece 0 residuals: RMS "), std::string::npos) << fit.out;
    EXPECT_NE(fit.out.find("written to " + folder / "m.pwm"), std::string::npos);
    EXPECT_EQ(fit.err, "");

    // Every control point, then three points inside each triangle by fixed barycentric weights.
    std::vector<Point> inputs = set.source, expected = set.target;
    // Each row is positive and sums to 1, which puts the point strictly inside its triangle, away
    // from edges where two pieces meet.
    const double weights[3][3] = {{0.2, 0.3, 0.5}, {0.6, 0.25, 0.15}, {1.0 / 3, 1.0 / 3, 1.0 / 3}};
    for (const piecewise::kit::Triangle& t : triangles) {
        for (const auto& w : weights) {
            // An affine keeps barycentric weights, so the weights that make s from the source
            // corners make its image e from the target corners. The entries of t index source and
            // target alike.
            Point s{}, e{};
            for (int k = 0; k < 3; ++k) {
                s.x += w[k] * set.source[t[k]].x;
                s.y += w[k] * set.source[t[k]].y;
                e.x += w[k] * set.target[t[k]].x;
                e.y += w[k] * set.target[t[k]].y;
            }
            inputs.push_back(s);
            expected.push_back(e);
        }
    }
    // One run maps all the points. Output line k answers input line k, which is what lets the loop
    // below compare by index.
    tooltest::RunResult forward = RunTool({"transform", "-m", folder / "m.pwm"}, tooltest::PointLines(inputs));
    ASSERT_EQ(forward.exitCode, 0) << forward.err;
    std::vector<Point> mapped = tooltest::ReadPoints(forward.out);
    // A short output must end the test here, or the loop would index past the end of mapped.
    ASSERT_EQ(mapped.size(), inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        // Map coordinates of 4e6: a few units in the last place of the affine's evaluation.
        EXPECT_LT(Distance(mapped[k], expected[k]), 1e-8) << "point " << k;
    }

    // The inverse model brings every mapped point back.
    tooltest::RunResult back = RunTool({"transform", "-m", folder / "m.pwm", "--inverse"}, forward.out);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    std::vector<Point> returned = tooltest::ReadPoints(back.out);
    ASSERT_EQ(returned.size(), inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        // The inverse reads the printed map coordinates, so this covers the rounding of the
        // printed text as well. Doubles near 4.2e6 are about 1e-9 apart, and the map doubles
        // lengths roughly, so such a step is about half that in pixels.
        EXPECT_LT(Distance(returned[k], inputs[k]), 1e-8) << "point " << k;
    }
}

// Fits one set of points with three kinds of default piece and reads the residual from the
// summary, then checks that info names the kind stored in the model. A last fit uses poly2 outside
// the triangles.
TEST(FitRun, DefaultPieceKindsAndTheirResiduals)
{
    // Points on an exact second-order surface: poly2 and poly3 leave no residual, affine does.
    TempFolder folder;
    std::string text;
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            // Shifting odd rows by 3 turns the grid cells into slanted parallelograms. Their four
            // corners lie on no common circle, so the Delaunay diagonal of a cell is not a tie.
            double x = i * 10.0 + (j % 2) * 3.0, y = j * 10.0;
            // to_string writes six decimals, and these values need at most two: x = 13 gives 13 +
            // 1.69 = 14.69. The text therefore holds the surface without rounding, which the 1e-9
            // limit on the residual relies on.
            text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 0.01 * x * x) + " " +
                    std::to_string(y + 0.02 * x * y) + "\n";
        }
    }
    tooltest::WriteText(folder / "gcps.txt", text);
    // Each round writes to the same m.pwm, so from the second on the fit replaces a finished
    // model, and info below reads the one just written.
    for (const char* kind : {"affine", "poly2", "poly3"}) {
        tooltest::RunResult fit = RunTool({"fit", folder / "gcps.txt", "-o", folder / "m.pwm", "--default", kind});
        ASSERT_EQ(fit.exitCode, 0) << fit.err;
        EXPECT_NE(fit.out.find(std::string("piece 0 ") + kind + " least squares"), std::string::npos) << fit.out;
        size_t rms = fit.out.find("RMS ");
        ASSERT_NE(rms, std::string::npos);
        // The first "RMS " in the summary belongs to the residuals of piece 0; adding 4 skips the
        // label itself.
        double value = std::stod(fit.out.substr(rms + 4));
        // An affine cannot follow the terms 0.01 x x and 0.02 x y, which reach 18.49 and 25.8 at
        // the edges of the grid, so a clear residual must remain.
        if (std::string(kind) == "affine") {
            EXPECT_GT(value, 0.5) << fit.out;
        } else {
            EXPECT_LT(value, 1e-9) << fit.out;
        }
        tooltest::RunResult info = RunTool({"info", folder / "m.pwm"});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("default piece:      ") + kind + "\n"), std::string::npos) << info.out;
    }
    // Outside the triangles the poly2 default piece is exact as well, and its fitted inverse close.
    RunTool({"fit", folder / "gcps.txt", "-o", folder / "p2.pwm", "--default", "poly2", "--outside", "default"});
    // The points end at x = 43, so x = 60 is outside the hull, and --outside default gives it to
    // piece 0 rather than to a skirt. The surface there is 60 + 0.01 * 3600 = 96 and 20 + 0.02 *
    // 60 * 20 = 44.
    tooltest::RunResult outside = RunTool({"transform", "-m", folder / "p2.pwm"}, "60 20 kept text\n");
    ASSERT_EQ(outside.exitCode, 0) << outside.err;
    std::vector<Point> mapped = tooltest::ReadPoints(outside.out);
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_NEAR(mapped[0].x, 96, 1e-9);
    EXPECT_NEAR(mapped[0].y, 44, 1e-9);
    // The last 11 characters are the text after the two numbers, with its leading space and the
    // newline; transform copies it through as it was.
    EXPECT_EQ(outside.out.substr(outside.out.size() - 11), " kept text\n");
}

// The four corners map to themselves and the centre moves by (3, -4), so the four triangles around
// the centre take up the whole shift. The identity outside then meets them along the hull without
// a jump.
TEST(FitRun, IdentityDefaultHoldsTheOutsideUnmoved)
{
    // Rubber sheeting: the sheet's corners anchored where they are, one point inside moved.
    TempFolder folder;
    tooltest::WriteText(folder / "gcps.txt", "0 0 0 0\n100 0 100 0\n100 100 100 100\n0 100 0 100\n50 50 53 46\n");
    // No --outside is given: with the identity the fit settles on default, where the affine fit in
    // the first test got a skirt.
    tooltest::RunResult fit = RunTool({"fit", folder / "gcps.txt", "-o", folder / "m.pwm", "--default", "identity"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    EXPECT_NE(fit.out.find("outside the triangles: default"), std::string::npos) << fit.out;
    struct Case {
        Point source, image;
    };
    // (50, 25) is the midpoint of (50, 0), which stays, and (50, 50), which goes to (53, 46); its
    // image is the midpoint of those images, (51.5, 23).
    const std::vector<Case> cases{
        {{-30, 40}, {-30, 40}},   // beyond the hull: unmoved
        {{250, 500}, {250, 500}}, // far beyond
        {{50, 50}, {53, 46}},     // the moved point
        {{50, 25}, {51.5, 23}},   // halfway from the bottom edge to the moved point
        {{0, 50}, {0, 50}},       // on the hull, between two anchors
    };
    std::vector<Point> sources;
    for (const Case& c : cases) {
        sources.push_back(c.source);
    }
    tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "m.pwm"}, tooltest::PointLines(sources));
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err;
    std::vector<Point> images = tooltest::ReadPoints(mapped.out);
    ASSERT_EQ(images.size(), cases.size()) << mapped.out;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(images[i].x, cases[i].image.x, 1e-9) << i;
        EXPECT_NEAR(images[i].y, cases[i].image.y, 1e-9) << i;
    }
    // A skirt out to the identity would bend the map back onto the source: refused.
    tooltest::RunResult skirt =
        RunTool({"fit", folder / "gcps.txt", "-o", folder / "s.pwm", "--default", "identity", "--outside", "skirt"});
    EXPECT_EQ(skirt.exitCode, 1);
    EXPECT_NE(skirt.err.find("--outside skirt needs a fitted piece 0"), std::string::npos) << skirt.err;
}

// The disabled row would sit at pixel (5, 5), the very point mapped at the end. Had it been used,
// the answer would be 9999 9999 instead of the value the other four rows give.
TEST(FitRun, QgisPointsFileWithDisabledPoint)
{
    TempFolder folder;
    // sourceY counts upwards, so the file's -10 is pixel row 10. The enabled rows make X = 1000 +
    // 2 * column and Y = 2000 - 2 * row.
    tooltest::WriteText(folder / "scan.points", "#CRS: EPSG:3067\n"
                                                "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
                                                "1000,2000,0,0,1,0,0,0\n"
                                                "1020,2000,10,0,1,0,0,0\n"
                                                "1000,1980,0,-10,1,0,0,0\n"
                                                "9999,9999,5,-5,0,0,0,0\n"
                                                "1020,1980,10,-10,1,0,0,0\n");
    tooltest::RunResult fit = RunTool({"fit", folder / "scan.points", "-o", folder / "m.pwm"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    EXPECT_EQ(fit.err, "pwxform: note: 1 disabled point skipped\n");
    EXPECT_EQ(fit.out.substr(0, 18), "4 control points, ");
    // Pixel (5, 5) (row 5 down) lies at map (1010, 1990).
    tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "m.pwm"}, "5 5\n");
    EXPECT_EQ(mapped.out, "1010 1990\n");
}

// Each case fails for its own reason, and the test checks the whole error line as well as the
// folder, where an earlier model must survive the failed fit.
TEST(FitRun, BadControlPointsGiveOneLineAndLeaveTheModelAlone)
{
    struct Case {
        const char* name;
        const char* text;
        std::string error; // after "pwxform: <file>"
    };
    // An error about the file as a whole continues with a colon, one about a single line with its
    // number. The repeated source is an error because its targets differ, (1, 1) against (2, 2).
    const Case cases[] = {
        {"one point", "0 0 1 1\n", ": 1 control point; a fit needs at least 2\n"},
        {"one line", "0 0 1 1\n1 1 2 2\n2 2 3 3\n7 7 1 1\n",
         ": all source points lie on one line; they enclose no triangle\n"},
        {"repeated source", "0 0 1 1\n5 0 6 1\n0 5 1 6\n0 0 2 2\n",
         " line 4: source point 0 0 repeats line 1 with a different target\n"},
        {"bad line", "0 0 1 1\n5 0 6 1\n0 5 one 6\n",
         " line 3: expected \"x y X Y\" with four numbers, got \"0 5 one 6\"\n"},
        {"missing column", "mapX,mapY,sourceX,enable\n1,2,3,1\n", " line 1: the header has no sourceY column\n"},
        {"poly3 needs ten", "0 0 1 1\n5 0 6 1\n0 5 1 6\n5 5 6 6\n",
         ": a poly3 default piece needs at least 10 points, got 4\n"},
    };
    // A new folder for each case keeps the listing at the end free of files from other cases.
    for (const Case& c : cases) {
        TempFolder folder;
        // Any content will do here: the fit must not touch the output path until it has a model to
        // put there.
        tooltest::WriteText(folder / "m.pwm", "previous model");
        tooltest::WriteText(folder / "g.txt", c.text);
        std::vector<std::string> args{"fit", folder / "g.txt", "-o", folder / "m.pwm"};
        // The flag hangs on the case's name. Without it the four points would get an ordinary
        // default piece, the fit would succeed and the case would fail.
        if (std::string(c.name) == "poly3 needs ten") {
            args.insert(args.end(), {"--default", "poly3"});
        }
        tooltest::RunResult run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.err, "pwxform: " + folder / "g.txt" + c.error) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(tooltest::ReadText(folder / "m.pwm"), "previous model") << c.name;
        // Only the two files written above may be there, so a temporary file left beside the
        // output fails the case too.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"g.txt", "m.pwm"})) << c.name;
    }
}

// Covers the two ways a triangle can go wrong in the target, turned over or flattened. Both give a
// warning while the fit still succeeds and writes its model.
TEST(FitRun, FoldedTriangleIsWarnedAbout)
{
    // The centre's target lies beyond the top edge: the top triangle turns over, the others do not.
    TempFolder folder;
    // For the top triangle, from (0, 10) to (10, 10) and the centre, twice the signed area is 10 *
    // -5 = -50 in the source and 10 * 2 = 20 in the target. The change of sign is the fold.
    tooltest::WriteText(folder / "g.txt", "0 0 0 0\n10 0 10 0\n0 10 0 10\n10 10 10 10\n5 5 5 12\n");
    tooltest::RunResult run = RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("pwxform: warning: the image of the triangle of lines "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" is folded over\n"), std::string::npos) << run.err;

    // The centre's target on the top edge: the top triangle's image has no area; it stays a piece
    // with its flat affine (its corners named counter-clockwise from the first).
    tooltest::WriteText(folder / "flat.txt", "0 0 0 0\n10 0 10 0\n0 10 0 10\n10 10 10 10\n5 5 5 10\n");
    tooltest::RunResult flat = RunTool({"fit", folder / "flat.txt", "-o", folder / "flat.pwm"});
    ASSERT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_EQ(flat.err, "pwxform: warning: the image of the triangle of lines 3, 5, 4 has no area; its flat affine "
                        "maps it, and an inverse leaves it out\n");
    EXPECT_EQ(flat.out.substr(0, 18), "5 control points, ");
}

// The model is X = 500000 + 2x, Y = 6700000 - 2y, so expected output can be written out as exact
// text.
TEST(TransformRun, RestOfLineCommentsAndNumberForm)
{
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt",
                        "0 0 500000 6700000\n10 0 500020 6700000\n0 10 500000 6699980\n10 10 500020 6699980\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    tooltest::RunResult run =
        RunTool({"transform", "-m", folder / "m.pwm"}, "# header passes\n5 5 name=a\t42\n\n2.5 +7.5\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Comment and empty lines pass through in their place, and the tab in the rest of the line is
    // kept. The plus sign is accepted: 2.5 and +7.5 give 500005 and 6699985.
    EXPECT_EQ(run.out, "# header passes\n500010 6699990 name=a\t42\n\n500005 6699985\n");
    // Outside the square the least squares default piece takes the point (the same affine here).
    tooltest::RunResult outside = RunTool({"transform", "-m", folder / "m.pwm"}, "-10 0 outside\n");
    std::vector<Point> mapped = tooltest::ReadPoints(outside.out);
    ASSERT_EQ(mapped.size(), 1u);
    // 500000 - 2 * 10 = 499980. The check has a tolerance because a value from a fitted piece may
    // differ in its last digits.
    EXPECT_NEAR(mapped[0].x, 499980, 1e-6);
    EXPECT_NEAR(mapped[0].y, 6700000, 1e-6);
    EXPECT_EQ(outside.out.substr(outside.out.size() - 9), " outside\n");
}

// The model doubles both coordinates. Output stops at the first bad line: what came before it is
// already on stdout, and nothing after it is mapped.
TEST(TransformRun, MalformedLineNamesItsNumber)
{
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", "0 0 0 0\n10 0 20 0\n0 10 0 20\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    struct Case {
        const char* input;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"1 1\n2 x\n3 3\n", "2 2\n", "pwxform: stdin line 2: expected \"x y [rest]\" with two numbers, got \"2 x\"\n"},
        {"1\n", "", "pwxform: stdin line 1: expected \"x y [rest]\" with two numbers, got \"1\"\n"},
        {"# c\n1,5 2\n", "# c\n", "pwxform: stdin line 2: expected \"x y [rest]\" with two numbers, got \"1,5 2\"\n"},
    };
    for (const Case& c : cases) {
        tooltest::RunResult run = RunTool({"transform", "-m", folder / "m.pwm"}, c.input);
        EXPECT_EQ(run.exitCode, 1) << c.input;
        EXPECT_EQ(run.out, c.out) << c.input;
        EXPECT_EQ(run.err, c.err) << c.input;
    }
}

// Runs the same pixels through window and through transform and compares the text, so both
// commands must arrive at the same doubles and print them alike.
TEST(WindowRun, PixelsMatchTheirPointsThroughTransform)
{
    TempFolder folder;
    ControlSet set = MakeControlSet();
    tooltest::WriteText(folder / "gcps.txt", set.text);
    ASSERT_EQ(RunTool({"fit", folder / "gcps.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    // Pixel (col, row) sits at x = 3 col + 1 row + 5, y = 2 row + 7 (the window's affine).
    tooltest::RunResult window =
        RunTool({"window", "-m", folder / "m.pwm", "--size", "4x3", "--origin", "10,20", "--affine", "3,1,5,0,2,7"});
    ASSERT_EQ(window.exitCode, 0) << window.err;
    std::vector<Point> pixels;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Columns and rows count from --origin, so the first pixel is (10, 20), at x = 30 + 20
            // + 5 = 55 and y = 40 + 7 = 47. Columns run fastest, which is the order window prints
            // in.
            pixels.push_back({3.0 * (10 + c) + (20 + r) + 5, 2.0 * (20 + r) + 7});
        }
    }
    tooltest::RunResult points = RunTool({"transform", "-m", folder / "m.pwm"}, tooltest::PointLines(pixels));
    ASSERT_EQ(points.exitCode, 0) << points.err;
    std::istringstream want(points.out);
    std::string expectedWindow;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            std::string line;
            std::getline(want, line);
            // A window line is the pixel's column and row followed by the line transform prints
            // for its point.
            expectedWindow += std::to_string(10 + c) + " " + std::to_string(20 + r) + " " + line + "\n";
        }
    }
    EXPECT_EQ(window.out, expectedWindow);
    tooltest::RunResult bad = RunTool({"window", "-m", folder / "m.pwm", "--size", "4by3"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "pwxform: --size \"4by3\": expected COLSxROWS with two positive whole numbers\n");
}

} // namespace
