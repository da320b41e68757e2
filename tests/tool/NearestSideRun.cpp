// Nearest-side outside against the tinshift of cct on the two published triangulations, both
// ways, out to ten diagonals; the tie rule at a vertex shared by several triangles; what the
// model file keeps of the rule and what a host of the class alone gets.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "model/ModelFile.h"
#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using tooltest::RunApp;
using tooltest::RunTool;
using tooltest::TempFolder;

bool HaveCct()
{
    return RunApp("command -v cct >/dev/null") == 0;
}

// The first two numbers of every line; a line that does not start with two numbers (cct's
// "# Record ... ERROR" and what follows it) gives NaN.
std::vector<Point> FirstTwoNumbers(const std::string& text, bool skipCctErrorDetail)
{
    std::vector<Point> points;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (skipCctErrorDetail && line.rfind(" (", 0) == 0) {
            continue;
        }
        std::istringstream fields(line);
        std::string x, y;
        fields >> x >> y;
        char* endX = nullptr;
        char* endY = nullptr;
        double px = std::strtod(x.c_str(), &endX), py = std::strtod(y.c_str(), &endY);
        bool numbers = !x.empty() && !y.empty() && *endX == '\0' && *endY == '\0';
        points.push_back(numbers ? Point{px, py} : Point{NAN, NAN});
    }
    return points;
}

// The file as a version 1.1 copy with the given fallback.
std::string WithFallback(const std::string& json, const std::string& fallback)
{
    nlohmann::json root = nlohmann::json::parse(json);
    root["format_version"] = "1.1";
    root["fallback_strategy"] = fallback;
    return root.dump();
}

std::vector<Point> Cct(const TempFolder& folder, const std::string& tin, const std::vector<Point>& points, bool inverse)
{
    std::ostringstream lines;
    lines.precision(17);
    for (const Point& p : points) {
        lines << p.x << " " << p.y << " 0 0\n";
    }
    tooltest::WriteText(folder / "cct-in.txt", lines.str());
    std::string out;
    int status = RunApp(std::string("cct -d 17 ") + (inverse ? "-I " : "") + "+proj=tinshift +file=" + tin + " < " +
                            (folder / "cct-in.txt") + " 2>/dev/null",
                        &out);
    EXPECT_EQ(status, 0) << out;
    return FirstTwoNumbers(out, true);
}

std::vector<Point> Pwxform(const std::string& model, const std::vector<Point>& points, bool inverse)
{
    std::vector<std::string> arguments{"transform", "-m", model};
    if (inverse) {
        arguments.push_back("--inverse");
    }
    tooltest::RunResult run = RunTool(arguments, tooltest::PointLines(points));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return FirstTwoNumbers(run.out, false);
}

struct Plane {
    std::vector<Point> vertices;
    double diagonal = 0;
    double size = 0; // the largest coordinate
};

Plane PlaneOf(const nlohmann::json& root, bool target)
{
    Plane plane;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& row : root["vertices"]) {
        Point p{row[target ? 2 : 0].get<double>(), row[target ? 3 : 1].get<double>()};
        plane.vertices.push_back(p);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        plane.size = std::max({plane.size, std::fabs(p.x), std::fabs(p.y)});
    }
    plane.diagonal = std::hypot(maxX - minX, maxY - minY);
    return plane;
}

// Points about random vertices at every scale from a ten-millionth of the diagonal out to ten
// diagonals, in every direction: most of them outside, many of them in the corners between two
// hull edges, where the tie rule decides.
std::vector<Point> PointsAbout(const Plane& plane, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> vertex(0, plane.vertices.size() - 1);
    std::uniform_real_distribution<double> exponent(-7, 1), angle(0, 2 * M_PI);
    std::vector<Point> points;
    for (int k = 0; k < count; ++k) {
        Point c = plane.vertices[vertex(random)];
        double r = plane.diagonal * std::pow(10.0, exponent(random)), a = angle(random);
        points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return points;
}

TEST(NearestSideRun, PublishedTriangulationsMatchCctBothWaysOutToTenDiagonals)
{
    if (!HaveCct()) {
        GTEST_SKIP() << "cct (proj-bin) is not installed";
    }
    struct Case {
        const char* file;
        int points;
    };
    const Case cases[] = {{"data/tin/fi_nls_ykj_etrs35fin.json", 4000},
                          {"data/tin/no_kv_ETRS89NO_NGO48_TIN.json", 6000}};
    for (const Case& c : cases) {
        TempFolder folder;
        std::string json = tooltest::ReadText(tooltest::SourcePath(c.file));
        tooltest::WriteText(folder / "side.json", WithFallback(json, "nearest_side"));
        tooltest::WriteText(folder / "none.json", WithFallback(json, "none"));
        ASSERT_EQ(RunTool({"import-tin", folder / "side.json", "-o", folder / "side.pwm"}).exitCode, 0);
        ASSERT_EQ(RunTool({"import-tin", folder / "none.json", "-o", folder / "none.pwm"}).exitCode, 0);
        nlohmann::json root = nlohmann::json::parse(json);
        for (bool inverse : {false, true}) {
            Plane plane = PlaneOf(root, inverse);
            std::vector<Point> points = PointsAbout(plane, c.points, inverse ? 7 : 3);
            std::vector<Point> ours = Pwxform(folder / "side.pwm", points, inverse);
            std::vector<Point> theirs = Cct(folder, folder / "side.json", points, inverse);
            std::vector<Point> inside = Pwxform(folder / "none.pwm", points, inverse);
            ASSERT_EQ(ours.size(), points.size());
            ASSERT_EQ(theirs.size(), points.size());
            ASSERT_EQ(inside.size(), points.size());
            int outside = 0, differ = 0;
            for (size_t k = 0; k < points.size(); ++k) {
                // Inside, where the Norwegian file's images overlap (280 of its triangles turn
                // over), the two may take different triangles of the overlap: not the rule here.
                if (!std::isnan(inside[k].x)) {
                    continue;
                }
                ++outside;
                bool same = std::fabs(ours[k].x - theirs[k].x) <= 1e-9 * plane.size &&
                            std::fabs(ours[k].y - theirs[k].y) <= 1e-9 * plane.size;
                if (!same && differ++ < 5) {
                    ADD_FAILURE() << c.file << (inverse ? " inverse" : "") << ": " << points[k].x << " " << points[k].y
                                  << " gives " << ours[k].x << " " << ours[k].y << ", cct " << theirs[k].x << " "
                                  << theirs[k].y;
                }
            }
            EXPECT_EQ(differ, 0) << c.file << (inverse ? " inverse" : "");
            EXPECT_GT(outside, c.points / 5) << c.file;
        }
    }
}

// Three triangles share the corner (0, 0) of the hull; the middle one touches the hull only in
// its outer edge. A point in the corner is as near to all three: the first in the file wins,
// even the middle one.
TEST(NearestSideRun, TheFirstTriangleAtTheNearestVertexWins)
{
    const std::string vertices = R"([[0, 0, 0, 0], [1, 0, 1.5, 0], [1, 0.6, 1.2, 0.9], [0.6, 1, 0.3, 1.4],
                                     [0, 1, 0, 1.5]])";
    struct Case {
        const char* triangles;
        Point first, second; // the images of (-1, -0.5) and (-0.5, -1)
    };
    const Case cases[] = {
        {"[[0, 2, 3], [0, 1, 2], [0, 3, 4]]", {-1.265625, -0.765625}, {-0.140625, -1.390625}},
        {"[[0, 3, 4], [0, 2, 3], [0, 1, 2]]", {-0.5, -0.58333333333333326}, {-0.25, -1.4166666666666667}},
        {"[[0, 1, 2], [0, 2, 3], [0, 3, 4]]", {-1.25, -0.75}, {-0.25, -1.5}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        tooltest::WriteText(folder / "t.json",
                            std::string(R"({"file_type": "triangulation_file", "format_version": "1.1",
                                "fallback_strategy": "nearest_side", "transformed_components": ["horizontal"],
                                "vertices_columns": ["source_x", "source_y", "target_x", "target_y"],
                                "triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"], "vertices": )") +
                                vertices + R"(, "triangles": )" + c.triangles + "}");
        ASSERT_EQ(RunTool({"import-tin", folder / "t.json", "-o", folder / "m.pwm"}).exitCode, 0);
        std::vector<Point> points{{-1, -0.5}, {-0.5, -1}};
        std::vector<Point> ours = Pwxform(folder / "m.pwm", points, false);
        ASSERT_EQ(ours.size(), 2u);
        EXPECT_NEAR(ours[0].x, c.first.x, 1e-12) << c.triangles;
        EXPECT_NEAR(ours[0].y, c.first.y, 1e-12) << c.triangles;
        EXPECT_NEAR(ours[1].x, c.second.x, 1e-12) << c.triangles;
        EXPECT_NEAR(ours[1].y, c.second.y, 1e-12) << c.triangles;
        if (HaveCct()) {
            std::vector<Point> theirs = Cct(folder, folder / "t.json", points, false);
            ASSERT_EQ(theirs.size(), 2u);
            for (size_t k = 0; k < 2; ++k) {
                EXPECT_NEAR(ours[k].x, theirs[k].x, 1e-12) << c.triangles;
                EXPECT_NEAR(ours[k].y, theirs[k].y, 1e-12) << c.triangles;
            }
        }
    }
}

// The rule lives in piece 0: the model file, an inverted model and a copy keep it; the class
// alone gives NaN outside, not a value of its own.
TEST(NearestSideRun, TheModelFileKeepsTheRuleAndTheClassAloneGivesNoValue)
{
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", "0 0 10 20\n10 0 30 20\n10 10 30 40\n0 10 10 40\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "side.pwm", "--outside", "nearest-side"}).exitCode, 0);
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "none.pwm", "--outside", "none"}).exitCode, 0);
    ASSERT_EQ(RunTool({"invert", folder / "side.pwm", "-o", folder / "inverse.pwm"}).exitCode, 0);
    EXPECT_NE(RunTool({"info", folder / "side.pwm"}).out.find("default piece:      nearest-side\n"), std::string::npos);
    EXPECT_NE(RunTool({"info", folder / "inverse.pwm"}).out.find("default piece:      nearest-side\n"),
              std::string::npos);
    // 2x + 10, 2y + 20 everywhere: far out both ways.
    EXPECT_EQ(RunTool({"transform", "-m", folder / "side.pwm"}, "-100 5\n1000 -2000\n").out, "-190 30\n2010 -3980\n");
    EXPECT_EQ(RunTool({"transform", "-m", folder / "inverse.pwm"}, "-190 30\n2010 -3980\n").out,
              "-100 5\n1000 -2000\n");
    EXPECT_EQ(RunTool({"transform", "-m", folder / "side.pwm", "--inverse"}, "-190 30\n").out, "-100 5\n");
    EXPECT_EQ(RunTool({"compare", folder / "side.pwm", folder / "side.pwm"}).out, "same\n");
    EXPECT_EQ(RunTool({"compare", folder / "side.pwm", folder / "inverse.pwm"}).out, "inverse\n");
    EXPECT_EQ(RunTool({"compare", folder / "side.pwm", folder / "none.pwm"}).out, "different\n");

    std::unique_ptr<PiecewiseXForm> model = piecewise::kit::LoadModel(folder / "side.pwm");
    double xy[4] = {-100, 5, 5, 5};
    Jerr_ErrorReport* report = nullptr;
    model->Transform(2, xy, nullptr, &report);
    ASSERT_EQ(report, nullptr);
    EXPECT_TRUE(std::isnan(xy[0]) && std::isnan(xy[1]));
    EXPECT_EQ(xy[2], 20);
    EXPECT_EQ(xy[3], 30);
}

TEST(NearestSideRun, ChoicesWithoutUseAreRefused)
{
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", "0 0 10 20\n10 0 30 20\n10 10 30 40\n0 10 10 40\n");
    const std::string rule = " has no use with --outside nearest-side: every point outside goes through the "
                             "triangle of the nearest hull edge, at any distance\n";
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        {{"--default", "affine"}, "pwxform: --default" + rule},
        {{"--margin", "5"}, "pwxform: --margin" + rule},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"fit",       folder / "g.txt", "-o", folder / "m.pwm",
                                           "--outside", "nearest-side"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        tooltest::RunResult run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(tooltest::Exists(folder / "m.pwm"));
    }
}

} // namespace
