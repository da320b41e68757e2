// What a triangle model does at and beyond its hull: round trips of hull points, pieces beyond
// the hull by nearest centroid, the nearest side at any distance, no value at all, and triangles whose image has
// no area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "fit/TriangleAffine.h"
#include "model/HullTolerantMapping.h"
#include "model/ModelFile.h"
#include "model/ModelInverse.h"
#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using piecewise::kit::PointPair;
using piecewise::kit::Triangle;
using tooltest::RunTool;
using tooltest::TempFolder;

double Distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The first two numbers of every line, "nan" included.
std::vector<Point> ReadPoints(const std::string& text)
{
    std::vector<Point> points;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        char* end = nullptr;
        double x = std::strtod(line.c_str(), &end);
        char* after = end;
        double y = std::strtod(after, &end);
        // Where strtod reads no number it leaves end at its start, so a line without two leading
        // numbers, such as "# comment", adds no point. A "nan nan" line does parse and keeps its
        // place in the list.
        if (end != after) {
            points.push_back({x, y});
        }
    }
    return points;
}
// The coefficients lie row by row: c[0] to c[2] give x and c[3] to c[5] give y, each with its
// constant last.
Point Apply(const std::array<double, 6>& c, Point p)
{
    return {c[0] * p.x + c[1] * p.y + c[2], c[3] * p.x + c[4] * p.y + c[5]};
}

// A grid of 7 x 5 vertices in map coordinates, the inner ones moved about, each cell cut into
// two triangles; targets bent smoothly, so no triangle folds.
struct GeneratedTin {
    std::vector<PointPair> vertices;
    std::vector<Triangle> triangles;
    std::vector<std::pair<int32_t, int32_t>> hull; // edges of one triangle, with that triangle
    // Runs parallel to hull: hullTriangle[e] indexes the triangle that owns edge hull[e], so the
    // two lists must grow together.
    std::vector<int32_t> hullTriangle;
    // Diagonal of the source grid. Tolerances and outward distances are scaled by it.
    double size = 0;

    // The argument is pasted between the file type and the column lists, so it must be whole JSON
    // members with a comma after the last one.
    std::string Json(const std::string& versionAndFallback) const
    {
        std::ostringstream out;
        // Seventeen significant digits bring every double back unchanged, so the tool reads the
        // same vertices the tests calculate with.
        out.precision(17);
        out << R"({"file_type": "triangulation_file", )" << versionAndFallback
            << R"("vertices_columns": ["source_x", "source_y", "target_x", "target_y"], )"
            << R"("triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"], "vertices": [)";
        for (size_t k = 0; k < vertices.size(); ++k) {
            const PointPair& v = vertices[k];
            out << (k ? ", " : "") << "[" << v.source.x << ", " << v.source.y << ", " << v.target.x << ", "
                << v.target.y << "]";
        }
        out << R"(], "triangles": [)";
        for (size_t k = 0; k < triangles.size(); ++k) {
            out << (k ? ", " : "") << "[" << triangles[k][0] << ", " << triangles[k][1] << ", " << triangles[k][2]
                << "]";
        }
        out << "]}";
        return out.str();
    }
    // The result is dereferenced without a check, so each triangle used here must have an affine,
    // which takes three source vertices not on one line.
    std::array<double, 6> Affine(int32_t t) const
    {
        return *piecewise::kit::TriangleAffine(vertices[triangles[t][0]], vertices[triangles[t][1]],
                                               vertices[triangles[t][2]]);
    }
};

GeneratedTin MakeTin()
{
    GeneratedTin tin;
    const int columns = 7, rows = 5;
    // The constant seed repeats the same grid on every run, so a failing point number can be
    // looked up again.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            // Only inner vertices move, by up to 0.3 of a cell each way. The hull stays an exact
            // rectangle, which the nearest-centroid test relies on to tell inside from outside.
            bool inner = i > 0 && j > 0 && i < columns - 1 && j < rows - 1;
            double x = 431000.0 + 1013.7 * (i + (inner ? jitter(random) : 0.0));
            double y = 6812000.0 + 997.3 * (j + (inner ? jitter(random) : 0.0));
            // Offsets from the lower left corner in thousands, so u runs from 0 to about 6.1 and v
            // to about 4.0 and the sine and cosine bend the targets gently. At the corner itself u
            // = v = 0, and the target is x + 101.37, y - 55.61.
            double u = (x - 431000) / 1000, v = (y - 6812000) / 1000;
            tin.vertices.push_back(
                {{x, y}, {x + 101.37 + 3.1 * std::sin(v) + 0.7 * u, y - 57.91 + 2.3 * std::cos(u) + 0.3 * v}});
        }
    }
    for (int j = 0; j + 1 < rows; ++j) {
        for (int i = 0; i + 1 < columns; ++i) {
            // Corners of the cell counter-clockwise from the lower left. With i = 2 and j = 1 they
            // are 9, 10, 17 and 16, and the cell is cut along 9-17 into (9, 10, 17) and (9, 17,
            // 16).
            int32_t a = j * columns + i, b = a + 1, c = a + columns + 1, d = a + columns;
            tin.triangles.push_back({a, b, c});
            tin.triangles.push_back({a, c, d});
            // Taken after both pushes, so t - 2 is the triangle a, b, c, which owns the bottom and
            // right edges, and t - 1 is a, c, d, which owns the top and left ones. A corner cell
            // has two hull edges, so the four tests below are independent. Each edge keeps its
            // counter-clockwise direction, from which the nearest-side test derives the outward
            // normal.
            int32_t t = static_cast<int32_t>(tin.triangles.size());
            if (j == 0)
                tin.hull.push_back({a, b}), tin.hullTriangle.push_back(t - 2);
            if (i + 1 == columns - 1)
                tin.hull.push_back({b, c}), tin.hullTriangle.push_back(t - 2);
            if (j + 1 == rows - 1)
                tin.hull.push_back({c, d}), tin.hullTriangle.push_back(t - 1);
            if (i == 0)
                tin.hull.push_back({d, a}), tin.hullTriangle.push_back(t - 1);
        }
    }
    // About 7274 here, which makes the round-trip tolerance of 1e-9 times the size about 7.3e-6.
    tin.size = std::hypot(1013.7 * (columns - 1), 997.3 * (rows - 1));
    return tin;
}

// Points on every hull edge (the vertices included) at many fractions along it.
std::vector<Point> HullPoints(const GeneratedTin& tin)
{
    std::vector<Point> points;
    for (const auto& [a, b] : tin.hull) {
        Point p = tin.vertices[a].source, q = tin.vertices[b].source;
        // The fraction stops at 96/97. The end vertex is the start of the next edge round the
        // closed hull, so every hull vertex appears exactly once: 20 edges give 1940 points.
        for (int k = 0; k < 97; ++k) {
            double f = k / 97.0;
            points.push_back({p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)});
        }
    }
    return points;
}

// Runs the round trip twice: through the tool for each outside rule, then on the model classes
// directly, to show that the tolerant mapping is what brings the points home.
TEST(OutsideRun, HullPointsComeBackThroughTheInverse)
{
    TempFolder folder;
    GeneratedTin tin = MakeTin();
    tooltest::WriteText(folder / "t.json", tin.Json(R"("format_version": "1.0", )"));
    std::vector<Point> points = HullPoints(tin);
    for (const char* outside : {"none", "default", "nearest-side", "nearest-centroid"}) {
        tooltest::RunResult run =
            RunTool({"import-tin", folder / "t.json", "-o", folder / "m.pwm", "--outside", outside});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        tooltest::RunResult forward = RunTool({"transform", "-m", folder / "m.pwm"}, tooltest::PointLines(points));
        // The printed images are the input of the way back, so the check also covers the digits
        // the tool writes. A hull point lost to the outside would return as nan or through another
        // map.
        tooltest::RunResult back = RunTool({"transform", "-m", folder / "m.pwm", "--inverse"}, forward.out);
        ASSERT_EQ(back.exitCode, 0) << back.err;
        std::vector<Point> returned = ReadPoints(back.out);
        ASSERT_EQ(returned.size(), points.size()) << outside;
        int32_t away = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            // Written so that a NaN distance fails the comparison and counts as away.
            away += Distance(returned[k], points[k]) <= 1e-9 * tin.size ? 0 : 1;
        }
        EXPECT_EQ(away, 0) << outside;
    }

    // The fault this guards against: through the class alone some images round to just outside
    // the image hull and come back through piece 0 (identity here, far off).
    RunTool({"import-tin", folder / "t.json", "-o", folder / "m.pwm", "--outside", "default"});
    std::unique_ptr<PiecewiseXForm> model = piecewise::kit::LoadModel(folder / "m.pwm");
    std::vector<double> xy;
    for (const Point& p : points) {
        xy.insert(xy.end(), {p.x, p.y});
    }
    int32_t n = static_cast<int32_t>(points.size());
    Jerr_ErrorReport* report = nullptr;
    // Transform overwrites xy with the images.
    model->Transform(n, xy.data(), nullptr, &report);
    ASSERT_EQ(report, nullptr);
    // Copied before the second Transform overwrites xy, so that the class and the tolerant mapping
    // start from identical images.
    std::vector<double> images = xy;
    // Inverts the model in place. The second Transform and the tolerant mapping below both need
    // the inverted model, so neither may move above this line.
    piecewise::kit::InvertModel(*model, "m.pwm");
    model->Transform(n, xy.data(), nullptr, &report);
    ASSERT_EQ(report, nullptr);
    int32_t classAway = 0, tolerantAway = 0;
    piecewise::kit::HullTolerantMapping tolerant(*model);
    tolerant.Map(n, images.data());
    for (int32_t k = 0; k < n; ++k) {
        // An image that falls to the identity piece stays where it is, about 100 units from its
        // source point, so it cannot pass for a rounding difference.
        classAway += Distance({xy[2 * k], xy[2 * k + 1]}, points[k]) <= 1e-9 * tin.size ? 0 : 1;
        tolerantAway += Distance({images[2 * k], images[2 * k + 1]}, points[k]) <= 1e-9 * tin.size ? 0 : 1;
    }
    // Proves that these points do provoke the rounding case. Without it the zero expected of the
    // tolerant mapping could hold merely because no image left the hull.
    EXPECT_GT(classAway, 0);
    EXPECT_EQ(tolerantAway, 0);
}

// Expects each outside point to go through the affine of the triangle that owns the nearest hull
// edge, extended without limit. The rule comes from the file's fallback_strategy, as no --outside
// is given.
TEST(OutsideRun, NearestSideCarriesTheAdjacentTrianglesAffineToAnyDistance)
{
    TempFolder folder;
    GeneratedTin tin = MakeTin();
    tooltest::WriteText(folder / "t.json",
                        tin.Json(R"("format_version": "1.1", "fallback_strategy": "nearest_side", )"));
    tooltest::RunResult run = RunTool({"import-tin", folder / "t.json", "-o", folder / "m.pwm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" pieces (piece 0 none, nearest side outside: the triangle of the nearest hull edge)"),
              std::string::npos)
        << run.out;
    // Outward from a point of each hull edge: just outside, well outside, and far beyond the
    // vertices' diagonal.
    std::vector<Point> inputs;
    std::vector<Point> expected;
    for (size_t e = 0; e < tin.hull.size(); ++e) {
        Point a = tin.vertices[tin.hull[e].first].source, b = tin.vertices[tin.hull[e].second].source;
        // The foot of the perpendicular lies inside the edge, and the hull is a rectangle, so this
        // edge remains the nearest one at every distance tried below.
        Point on{a.x + 0.37 * (b.x - a.x), a.y + 0.37 * (b.y - a.y)};
        double length = Distance(a, b);
        // Turning a counter-clockwise edge clockwise by a right angle points it outward: the
        // bottom edge (1013.7, 0) gives (0, -1), straight down.
        Point out{(b.y - a.y) / length, -(b.x - a.x) / length}; // the grid runs counter-clockwise
        for (double d : {1e-6, 1.0, 0.4 * tin.size, 1.5 * tin.size, 10 * tin.size}) {
            Point p{on.x + d * out.x, on.y + d * out.y};
            inputs.push_back(p);
            expected.push_back(Apply(tin.Affine(tin.hullTriangle[e]), p));
        }
    }
    tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "m.pwm"}, tooltest::PointLines(inputs));
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err;
    std::vector<Point> points = ReadPoints(mapped.out);
    ASSERT_EQ(points.size(), inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        // A NaN result fails this too, since NaN is not less than anything.
        EXPECT_LT(Distance(points[k], expected[k]), 1e-6) << "point " << k;
    }
    // A margin has no use: nothing stops at one. The file chose the outside, so no option is named.
    tooltest::RunResult margin = RunTool({"import-tin", folder / "t.json", "-o", folder / "m2.pwm", "--margin", "2"});
    EXPECT_EQ(margin.exitCode, 1);
    EXPECT_EQ(margin.err, "pwxform: margin has no use with outside nearest-side: every point outside goes "
                          "through the triangle of the nearest hull edge, at any distance\n");
    // The refused import must leave no model behind. The separate name m2.pwm matters, because
    // m.pwm already exists from the import above.
    EXPECT_FALSE(tooltest::Exists(folder / "m2.pwm"));
}

// Finds the nearest centroid by brute force over all triangles and expects the tool to use that
// triangle's affine. The centroids are those of the source triangles, as the points to map are
// source points.
TEST(OutsideRun, NearestCentroidTakesTheTriangleWhoseCentroidIsNearest)
{
    TempFolder folder;
    GeneratedTin tin = MakeTin();
    tooltest::WriteText(folder / "t.json",
                        tin.Json(R"("format_version": "1.1", "fallback_strategy": "nearest_centroid", )"));
    ASSERT_EQ(RunTool({"import-tin", folder / "t.json", "-o", folder / "m.pwm", "--default", "identity", "--outside",
                       "nearest-centroid"})
                  .exitCode,
              0);
    std::vector<Point> centroids;
    for (const Triangle& t : tin.triangles) {
        Point c{};
        for (int32_t v : t) {
            c.x += tin.vertices[v].source.x / 3;
            c.y += tin.vertices[v].source.y / 3;
        }
        centroids.push_back(c);
    }
    std::mt19937 random(3);
    // The box reaches about 3000 units beyond the grid on every side, so points fall off the
    // corners as well as the sides.
    std::uniform_real_distribution<double> ux(431000.0 - 3000, 431000.0 + 9000), uy(6812000.0 - 3000, 6812000.0 + 7000);
    std::vector<Point> inputs, expected;
    while (inputs.size() < 300) {
        Point p{ux(random), uy(random)};
        // Points inside the grid are drawn again, because there the containing triangle decides,
        // and its centroid need not be the nearest one.
        bool inside = p.x > 431000.0 && p.x < 431000.0 + 6 * 1013.7 && p.y > 6812000.0 && p.y < 6812000.0 + 4 * 997.3;
        if (inside) {
            continue;
        }
        size_t nearest = 0;
        for (size_t t = 1; t < centroids.size(); ++t) {
            // The strict comparison keeps the lower triangle index on a tie.
            nearest = Distance(p, centroids[t]) < Distance(p, centroids[nearest]) ? t : nearest;
        }
        inputs.push_back(p);
        expected.push_back(Apply(tin.Affine(static_cast<int32_t>(nearest)), p));
    }
    tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "m.pwm"}, tooltest::PointLines(inputs));
    std::vector<Point> points = ReadPoints(mapped.out);
    ASSERT_EQ(points.size(), inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        EXPECT_LT(Distance(points[k], expected[k]), 1e-6) << "point " << k;
    }
}

// Follows one input with an inner point, a comment, a far point and another inner point through
// the plain, inverse and strict runs.
TEST(OutsideRun, NoneGivesNanAndStrictStopsAtTheLine)
{
    TempFolder folder;
    GeneratedTin tin = MakeTin();
    tooltest::WriteText(folder / "t.json", tin.Json(R"("format_version": "1.0", )"));
    tooltest::RunResult run = RunTool({"import-tin", folder / "t.json", "-o", folder / "m.pwm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" pieces (piece 0 none) written to "), std::string::npos) << run.out;
    tooltest::RunResult info = RunTool({"info", folder / "m.pwm"});
    EXPECT_NE(info.out.find("default piece:      none\n"), std::string::npos) << info.out;

    const std::string input = "432000 6813000 in\n# comment\n0 0 far\n432500 6813500\n";
    tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "m.pwm"}, input);
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err;
    std::istringstream lines(mapped.out);
    // The first output line is not compared with numbers here; it is kept as the reference for the
    // strict runs, which must print the same text.
    std::string first, comment, far;
    std::getline(lines, first);
    std::getline(lines, comment);
    std::getline(lines, far);
    EXPECT_EQ(far, "nan nan far");
    EXPECT_EQ(comment, "# comment");
    tooltest::RunResult back = RunTool({"transform", "-m", folder / "m.pwm", "--inverse"}, "0 0\n");
    EXPECT_EQ(back.out, "nan nan\n");

    tooltest::RunResult strict = RunTool({"transform", "-m", folder / "m.pwm", "--strict"}, input);
    EXPECT_EQ(strict.exitCode, 1);
    // Lines before the failing one are still written, and nothing after it is: the last inner
    // point has no output.
    EXPECT_EQ(strict.out, first + "\n# comment\n");
    EXPECT_EQ(strict.err,
              "pwxform: stdin line 3: the point is outside every piece of the model and has no image (--strict)\n");
    tooltest::RunResult inside = RunTool({"transform", "-m", folder / "m.pwm", "--strict"}, "432000 6813000 in\n");
    EXPECT_EQ(inside.exitCode, 0);
    EXPECT_EQ(inside.out, first + "\n");

    // The model and its inverse still compare as such.
    ASSERT_EQ(RunTool({"invert", folder / "m.pwm", "-o", folder / "inv.pwm"}).exitCode, 0);
    EXPECT_EQ(RunTool({"compare", folder / "m.pwm", folder / "m.pwm"}).out, "same\n");
    EXPECT_EQ(RunTool({"compare", folder / "m.pwm", folder / "inv.pwm"}).out, "inverse\n");
}

// Each case imports the same grid with its own header and options. An option outranks the file's
// fallback_strategy, and without either there is no value outside. --default alone brings piece 0
// back, but is refused beside an outside rule that would not use it.
TEST(OutsideRun, WhatImportTinDoesOutsideFollowsOptionsThenTheFile)
{
    TempFolder folder;
    GeneratedTin tin = MakeTin();
    struct Case {
        const char* header;
        std::vector<std::string> options;
        // For the refused cases this holds part of the error message instead.
        std::string pieceZero; // as import-tin prints it
        // An --outside word the tool does not know ends with 2; a known one that does not fit the
        // command or the other options ends with 1.
        int exitCode;
    };
    const Case cases[] = {
        {R"("format_version": "1.0", )", {}, "piece 0 none", 0},
        {R"("format_version": "1.1", )", {}, "piece 0 none", 0},
        {R"("format_version": "1.1", "fallback_strategy": "none", )", {}, "piece 0 none", 0},
        {R"("format_version": "1.1", "fallback_strategy": "nearest_side", )",
         {},
         "piece 0 none, nearest side outside",
         0},
        {R"("format_version": "1.1", "fallback_strategy": "nearest_side", )",
         {"--outside", "default"},
         "piece 0 identity",
         0},
        {R"("format_version": "1.0", )", {"--default", "affine"}, "piece 0 affine", 0},
        {R"("format_version": "1.0", )",
         {"--default", "affine", "--outside", "nearest-side"},
         "--default has no use with --outside nearest-side",
         1},
        {R"("format_version": "1.0", )", {"--outside", "nearest-side"}, "piece 0 none, nearest side outside", 0},
        {R"("format_version": "1.0", )",
         {"--default", "affine", "--outside", "none"},
         "--default has no use with --outside none",
         1},
        {R"("format_version": "1.0", )", {"--outside", "nearest"}, "--outside", 2},
        {R"("format_version": "1.0", )", {"--outside", "skirt"}, "--outside skirt is for fit", 1},
    };
    for (const Case& c : cases) {
        tooltest::WriteText(folder / "t.json", tin.Json(c.header));
        std::vector<std::string> arguments{"import-tin", folder / "t.json", "-o", folder / "m.pwm"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        tooltest::RunResult run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.header << run.err;
        // Both streams are searched together, so one field serves the summary of a successful
        // import and the message of a refused one.
        EXPECT_NE((run.out + run.err).find(c.pieceZero), std::string::npos) << c.header << run.out << run.err;
    }
}

// A triangle can have area in the source and none in the target. Forward it still has an affine;
// backward it cannot be solved, so the import, the invert command and the inverse transform each
// say that it is left out.
TEST(OutsideRun, FlatImageTriangleMapsByItsAffineAndIsLeftOutOfTheInverse)
{
    // Vertex 4 at the centre of the square has its target on the image of the top edge: the
    // triangle 2, 3, 4 keeps a flat image.
    TempFolder folder;
    tooltest::WriteText(folder / "t.json",
                        R"({"file_type": "triangulation_file", "format_version": "1.0",
                            "vertices_columns": ["source_x", "source_y", "target_x", "target_y"],
                            "triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"],
                            "vertices": [[0, 0, 100, 200], [10, 0, 110, 200], [10, 10, 110, 210], [0, 10, 100, 210],
                                         [5, 5, 104, 210]],
                            "triangles": [[0, 1, 4], [1, 2, 4], [2, 3, 4], [3, 0, 4]]})");
    tooltest::RunResult run = RunTool({"import-tin", folder / "t.json", "-o", folder / "m.pwm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "pwxform: note: 1 triangle without area in the target maps as its flat affine; an inverse "
                       "leaves it out\n");
    // (5, 8) = 0.3 (10, 10) + 0.3 (0, 10) + 0.4 (5, 5): its image is 0.3 (110, 210) + 0.3 (100, 210) + 0.4 (104, 210).
    tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "m.pwm"}, "5 8\n");
    std::vector<Point> points = ReadPoints(mapped.out);
    ASSERT_EQ(points.size(), 1u);
    // The weights give 33 + 30 + 41.6 = 104.6.
    EXPECT_NEAR(points[0].x, 0.3 * 110 + 0.3 * 100 + 0.4 * 104, 1e-12);
    EXPECT_NEAR(points[0].y, 210, 1e-12);

    const std::string note = "pwxform: note: 1 piece whose image has no area has no inverse and is left out of it\n";
    tooltest::RunResult invert = RunTool({"invert", folder / "m.pwm", "-o", folder / "inv.pwm"});
    EXPECT_EQ(invert.exitCode, 0) << invert.err;
    EXPECT_EQ(invert.err, note);
    // The model has piece 0 and four triangles; without the flat one, four pieces remain in the
    // inverse.
    EXPECT_EQ(invert.out, "inverse of " + folder / "m.pwm" + " (4 pieces) written to " + folder / "inv.pwm" + "\n");
    tooltest::RunResult back = RunTool({"transform", "-m", folder / "m.pwm", "--inverse"}, "105 201\n");
    EXPECT_EQ(back.exitCode, 0);
    EXPECT_EQ(back.err, note);
    // The same weights applied to the source corners (0, 0), (10, 0) and (5, 5) give the expected
    // point (5.1, 0.5).
    points = ReadPoints(back.out);
    ASSERT_EQ(points.size(), 1u);
    // Through the bottom triangle: (105, 201) = 0.44 (100, 200) + 0.46 (110, 200) + 0.1 (104, 210).
    EXPECT_NEAR(points[0].x, 0.46 * 10 + 0.1 * 5, 1e-9);
    EXPECT_NEAR(points[0].y, 0.1 * 5, 1e-9);
}

// The control points double every coordinate, so both triangles have the same affine and the
// results do not depend on which diagonal of the square the triangulation picks.
TEST(OutsideRun, FitTakesOutsideToo)
{
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", "0 0 0 0\n10 0 20 0\n10 10 20 20\n0 10 0 20\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "none.pwm", "--outside", "none"}).exitCode, 0);
    tooltest::RunResult fit =
        RunTool({"fit", folder / "g.txt", "-o", folder / "side.pwm", "--outside", "nearest-side"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    EXPECT_EQ(fit.out.substr(0, fit.out.find('\n')),
              "4 control points, 3 pieces: piece 0 none (outside, the triangle of the nearest hull edge), pieces 1 "
              "to 2 exact affines on the Delaunay triangles");
    // One unit outside the square is already without an image, while the centre doubles to (10,
    // 10).
    EXPECT_EQ(RunTool({"transform", "-m", folder / "none.pwm"}, "-1 5\n5 5\n").out, "nan nan\n10 10\n");
    // Both points lie off the left edge, and the doubling carries on unchanged from 1 unit to 1000
    // units away.
    EXPECT_EQ(RunTool({"transform", "-m", folder / "side.pwm"}, "-1 5\n-1000 5\n").out, "-2 10\n-2000 10\n");
}

} // namespace
