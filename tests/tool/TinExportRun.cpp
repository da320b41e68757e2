// pwxform export-tin, end to end: the written file run through PROJ's cct gives the tool's own
// answers both ways, inside the triangles and outside, and imports back as the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/TinImport.h"
#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using tooltest::RunTool;
using tooltest::TempFolder;

// Six control points: four corners and two inside, as many as a poly2 piece 0 needs.
const char* kControlPoints =
    "0 0 100 200\n10 0 110.5 201\n10 10 109 211\n0 10 99.5 210\n5 4 105.2 204.1\n3 7 102.9 207.2\n";

bool HaveCct()
{
    return tooltest::RunApp("cct --version >/dev/null 2>&1") == 0;
}

// Each point's image through cct, nothing where cct fails on it.
std::vector<std::optional<Point>> CctMap(const std::string& tin, const std::vector<Point>& points, bool inverse,
                                         const TempFolder& folder)
{
    std::ostringstream lines;
    lines.precision(17);
    for (const Point& p : points) {
        lines << p.x << " " << p.y << " 0 0\n";
    }
    std::string input = folder / "cct-in.txt";
    tooltest::WriteText(input, lines.str());
    std::string out;
    std::string command =
        std::string("cct -d 15 ") + (inverse ? "-I " : "") + "+proj=tinshift +file=" + tin + " " + input + " 2>&1";
    EXPECT_EQ(tooltest::RunApp(command, &out), 0) << out;
    std::vector<std::optional<Point>> images;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0) {
            images.emplace_back(); // "# Record n TRANSFORMATION ERROR"
            continue;
        }
        std::istringstream fields(line);
        std::string x, y;
        if (line.rfind(" (", 0) == 0 || !(fields >> x >> y)) {
            continue; // the reason under an error line
        }
        double px = std::stod(x), py = std::stod(y);
        if (std::isfinite(px) && std::isfinite(py)) {
            images.push_back(Point{px, py});
        } else {
            images.emplace_back();
        }
    }
    return images;
}

std::vector<Point> ToolMap(const std::string& model, const std::vector<Point>& points, bool inverse)
{
    std::vector<std::string> arguments{"transform", "-m", model};
    if (inverse) {
        arguments.push_back("--inverse");
    }
    tooltest::RunResult run = RunTool(arguments, tooltest::PointLines(points));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // "nan nan" for a point without an image, which stream extraction does not read.
    std::vector<Point> images;
    std::istringstream in(run.out);
    for (std::string x, y; in >> x >> y;) {
        images.push_back({std::stod(x), std::stod(y)});
    }
    return images;
}

bool Near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// cct and the tool agree on every point: both without an image, or both within 1e-9 relative.
// With the model's outside dropped, cct may give nothing where the tool gives a value; the
// number of points it maps is returned for the caller to check.
size_t ExpectSameAnswers(const std::string& model, const std::string& tin, const std::vector<Point>& points,
                         bool inverse, const TempFolder& folder, bool outsideDropped = false)
{
    std::vector<Point> expected = ToolMap(model, points, inverse);
    std::vector<std::optional<Point>> got = CctMap(tin, points, inverse, folder);
    EXPECT_EQ(expected.size(), points.size());
    EXPECT_EQ(got.size(), points.size());
    if (expected.size() != points.size() || got.size() != points.size()) {
        return 0;
    }
    size_t mapped = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i) + (inverse ? " inverse" : ""));
        bool toolHasNone = std::isnan(expected[i].x);
        mapped += got[i].has_value() ? 1 : 0;
        if (!(outsideDropped && !got[i])) {
            EXPECT_EQ(!got[i].has_value(), toolHasNone) << points[i].x << " " << points[i].y;
        }
        if (got[i] && !toolHasNone) {
            EXPECT_TRUE(Near(got[i]->x, expected[i].x)) << got[i]->x << " vs " << expected[i].x;
            EXPECT_TRUE(Near(got[i]->y, expected[i].y)) << got[i]->y << " vs " << expected[i].y;
        }
    }
    return mapped;
}

// Points in an extent and around it: a grid over it (corners, edges and interior) and a ring
// of points beyond it.
std::vector<Point> PointsInAndAround(double x0, double y0, double x1, double y1, int32_t steps)
{
    std::vector<Point> points;
    for (int32_t i = 0; i <= steps; ++i) {
        for (int32_t j = 0; j <= steps; ++j) {
            points.push_back(
                {x0 + (x1 - x0) * (i + 0.37) / (steps + 0.74), y0 + (y1 - y0) * (j + 0.41) / (steps + 0.82)});
        }
    }
    double w = x1 - x0, h = y1 - y0;
    for (const Point& beyond : std::vector<Point>{{x0 - 0.3 * w, y0 + 0.5 * h},
                                                  {x1 + 0.7 * w, y0 - 0.2 * h},
                                                  {x0 + 0.4 * w, y1 + 0.1 * h},
                                                  {x1 + 2.0 * w, y1 + 3.0 * h},
                                                  {x0 + 0.5 * w, y0 - 0.05 * h}}) {
        points.push_back(beyond);
    }
    return points;
}

// Where PROJ answers outside the triangles as the model does.
enum class OutsideAgrees {
    BothWays,
    // Forward within the model's margin (the extent's diagonal); backward PROJ takes the triangle
    // whose image's centroid is nearest, the model the piece whose image holds the point.
    ForwardWithinMargin,
    Nowhere, // the model's outside was dropped
};

struct RoundTrip {
    const char* name;
    std::vector<std::string> make; // the command that makes m.pwm, from the control points in g.txt
    std::vector<std::string> exportFlags;
    const char* fallback;  // as the file must name it; "" for none written
    bool comparesSame;     // import-tin of the file gives the model back
    double x0, y0, x1, y1; // where to ask, forward
    OutsideAgrees outside = OutsideAgrees::BothWays;
};

// The points within `reach` of the extent.
std::vector<Point> Within(const std::vector<Point>& points, const RoundTrip& c, double reach)
{
    std::vector<Point> kept;
    for (const Point& p : points) {
        if (p.x >= c.x0 - reach && p.x <= c.x1 + reach && p.y >= c.y0 - reach && p.y <= c.y1 + reach) {
            kept.push_back(p);
        }
    }
    return kept;
}

TEST(TinExportRun, CctGivesTheToolsAnswersBothWaysAndImportGivesTheModelBack)
{
    if (!HaveCct()) {
        GTEST_SKIP() << "cct is not installed (Debian proj-bin)";
    }
    std::string finland = tooltest::SourcePath("data/tin/fi_nls_ykj_etrs35fin.json");
    const std::vector<RoundTrip> cases{
        {"fit, none outside", {"fit", "G", "--outside", "none"}, {}, "none", true, 0, 0, 10, 10},
        {"fit, nearest side", {"fit", "G", "--outside", "nearest-side"}, {}, "nearest_side", true, 0, 0, 10, 10},
        // The affine outside is dropped: the file has no image there, and its import no value.
        {"fit, default dropped",
         {"fit", "G", "--outside", "default"},
         {"--drop-default"},
         "",
         false,
         0,
         0,
         10,
         10,
         OutsideAgrees::Nowhere},
        // Its affine beyond the margin is dropped, where the file's nearest_centroid carries on.
        {"fit, nearest centroid",
         {"fit", "G", "--outside", "nearest-centroid"},
         {"--drop-default"},
         "nearest_centroid",
         false,
         0,
         0,
         10,
         10,
         OutsideAgrees::ForwardWithinMargin},
        {"fit, spline", {"fit", "G", "--method", "tps", "--outside", "none"}, {}, "none", true, 0, 0, 10, 10},
        {"import, Finland", {"import-tin", finland}, {}, "none", true, 3.1e6, 6.62e6, 3.75e6, 7.78e6},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        tooltest::WriteText(folder / "g.txt", kControlPoints);
        std::vector<std::string> make;
        for (const std::string& word : c.make) {
            make.push_back(word == "G" ? folder / "g.txt" : word);
        }
        make.insert(make.end(), {"-o", folder / "m.pwm"});
        tooltest::RunResult made = RunTool(make);
        ASSERT_EQ(made.exitCode, 0) << made.err;

        std::vector<std::string> exporting{"export-tin", folder / "m.pwm", "-o", folder / "t.json"};
        exporting.insert(exporting.end(), c.exportFlags.begin(), c.exportFlags.end());
        tooltest::RunResult exported = RunTool(exporting);
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        EXPECT_EQ(exported.err.empty(), c.exportFlags.empty()) << exported.err;

        piecewise::kit::TinData data = piecewise::kit::ReadTinFile(folder / "t.json");
        EXPECT_EQ(data.fallback, c.fallback);
        // Every corner written once: no vertex repeats source and target.
        for (size_t i = 1; i < data.vertices.size() && i < 2000; ++i) {
            for (size_t j = 0; j < i; ++j) {
                const auto& a = data.vertices[i];
                const auto& b = data.vertices[j];
                ASSERT_FALSE(a.source.x == b.source.x && a.source.y == b.source.y && a.target.x == b.target.x &&
                             a.target.y == b.target.y)
                    << "vertex " << i << " repeats " << j;
            }
        }

        std::vector<Point> forward = PointsInAndAround(c.x0, c.y0, c.x1, c.y1, 6);
        if (c.outside == OutsideAgrees::ForwardWithinMargin) {
            forward = Within(forward, c, std::hypot(c.x1 - c.x0, c.y1 - c.y0));
            ASSERT_EQ(forward.size(), 49u + 4u); // all but the farthest of the five beyond
        }
        bool dropped = c.outside == OutsideAgrees::Nowhere;
        size_t mapped = ExpectSameAnswers(folder / "m.pwm", folder / "t.json", forward, false, folder, dropped);
        if (dropped) {
            EXPECT_EQ(mapped, 49u); // the grid inside the hull, none of the five beyond it
        }
        // The inverse asked at the images of the same points, and beyond them.
        std::vector<Point> images = ToolMap(folder / "m.pwm", forward, false);
        if (c.outside == OutsideAgrees::ForwardWithinMargin) {
            images.resize(49); // the grid's, inside the triangles' images
        }
        std::vector<Point> backward;
        for (const Point& p : images) {
            if (std::isfinite(p.x)) {
                backward.push_back(p);
            }
        }
        ASSERT_GT(backward.size(), 10u);
        if (c.outside != OutsideAgrees::ForwardWithinMargin) {
            Point first = backward.front();
            backward.push_back({first.x - 2 * std::fabs(c.x1 - c.x0), first.y});
        }
        ExpectSameAnswers(folder / "m.pwm", folder / "t.json", backward, true, folder, dropped);

        tooltest::RunResult imported = RunTool({"import-tin", folder / "t.json", "-o", folder / "back.pwm"});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        tooltest::RunResult compared = RunTool({"compare", folder / "m.pwm", folder / "back.pwm"});
        EXPECT_EQ(compared.out, c.comparesSame ? "same\n" : "different\n");
    }
}

TEST(TinExportRun, RefusesWhatTheFileCannotExpressAndSaysWhy)
{
    struct Refusal {
        const char* name;
        std::vector<std::string> fit;
        std::vector<std::string> exportFlags;
        const char* message; // part of what the tool says
    };
    const std::vector<Refusal> refusals{
        {"affine outside", {"--outside", "default"}, {}, "piece 0 (affine) maps points outside the triangles"},
        {"poly2 outside", {"--outside", "default", "--default", "poly2"}, {}, "piece 0 (poly2) maps points outside"},
        {"skirt", {"--outside", "skirt"}, {}, "the skirt beyond the hull maps points outside"},
        {"nearest-centroid with an affine beyond its margin",
         {"--outside", "nearest-centroid"},
         {},
         "piece 0 (affine) maps points outside"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        TempFolder folder;
        tooltest::WriteText(folder / "g.txt", kControlPoints);
        std::vector<std::string> fit{"fit", folder / "g.txt", "-o", folder / "m.pwm"};
        fit.insert(fit.end(), r.fit.begin(), r.fit.end());
        ASSERT_EQ(RunTool(fit).exitCode, 0);
        tooltest::RunResult run = RunTool({"export-tin", folder / "m.pwm", "-o", folder / "t.json"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--drop-default"), std::string::npos) << run.err;
        EXPECT_FALSE(tooltest::Exists(folder / "t.json"));
    }
}

// The Norwegian file folds over itself where a sliver (twice its area 7.7e-13 square degrees)
// lies on the same side of an edge as its neighbour: which triangle takes a point there is the
// reader's choice, so no file can promise the model's answers.
TEST(TinExportRun, RefusesTheNorwegianTriangulationForItsOverlappingTriangles)
{
    TempFolder folder;
    std::string norway = tooltest::SourcePath("data/tin/no_kv_ETRS89NO_NGO48_TIN.json");
    ASSERT_EQ(RunTool({"import-tin", norway, "-o", folder / "no.pwm", "--outside", "nearest-side"}).exitCode, 0);
    tooltest::RunResult run = RunTool({"export-tin", folder / "no.pwm", "-o", folder / "no.json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "pwxform: piece 44855 and piece 45092 overlap: a triangulation file takes each point in one "
                       "triangle only\n");
    EXPECT_FALSE(tooltest::Exists(folder / "no.json"));
}

TEST(TinExportRun, MetadataFromOptionsAndTheModelsCrs)
{
    TempFolder folder;
    std::string finland = tooltest::SourcePath("data/tin/fi_nls_ykj_etrs35fin.json");
    ASSERT_EQ(RunTool({"import-tin", finland, "-o", folder / "fi.pwm"}).exitCode, 0);
    tooltest::RunResult run =
        RunTool({"export-tin", folder / "fi.pwm", "-o", folder / "fi.json", "--name", "ykj to etrs", "--data-version",
                 "2.1", "--publication-date", "2026-06-01T00:00:00Z", "--license", "CC0", "--description", "test"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "767 vertices, 1450 triangles (fallback none) written to " + folder / "fi.json" + "\n");
    std::string text = tooltest::ReadText(folder / "fi.json");
    for (const char* member :
         {"\"name\":\"ykj to etrs\"", "\"version\":\"2.1\"", "\"publication_date\":\"2026-06-01T00:00:00Z\"",
          "\"license\":\"CC0\"", "\"description\":\"test\"", "\"input_crs\":\"EPSG:2393\"",
          "\"output_crs\":\"EPSG:3067\"", "\"format_version\":\"1.1\"", "\"fallback_strategy\":\"none\""}) {
        EXPECT_NE(text.find(member), std::string::npos) << member;
    }
    // Without options: the model file's name, and a date of today's form.
    tooltest::RunResult plain = RunTool({"export-tin", folder / "fi.pwm"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("\"name\":\"fi\""), std::string::npos);
    EXPECT_NE(plain.out.find("T00:00:00Z\""), std::string::npos);
}

} // namespace

namespace {

// The README's recipe as a user runs it: the file named without a path in a pipeline, found
// through PROJ_DATA, forward and back.
TEST(TinExportRun, ReadmePipelineFindsTheFileThroughProjData)
{
    if (!HaveCct()) {
        GTEST_SKIP() << "cct is not installed (Debian proj-bin)";
    }
    TempFolder folder;
    std::string finland = tooltest::SourcePath("data/tin/fi_nls_ykj_etrs35fin.json");
    ASSERT_EQ(RunTool({"import-tin", finland, "-o", folder / "fi.pwm"}).exitCode, 0);
    tooltest::RunResult exported = RunTool({"export-tin", folder / "fi.pwm", "-o", folder / "ykj_etrs35fin.json"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    std::string pipeline = " +proj=pipeline +step +proj=tinshift +file=ykj_etrs35fin.json";
    std::string out;
    ASSERT_EQ(tooltest::RunApp("echo '3300000 7000000 0 0' | PROJ_DATA=" + folder.Path() + " cct" + pipeline, &out), 0);
    EXPECT_EQ(out, "  299909.6269   6997066.2009        0.0000        0.0000\n");
    ASSERT_EQ(tooltest::RunApp(
                  "echo '299909.6269 6997066.2009 0 0' | PROJ_DATA=" + folder.Path() + " cct -I" + pipeline, &out),
              0);
    std::vector<Point> back = tooltest::ReadPoints(out);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0].x, 3300000, 1e-3);
    EXPECT_NEAR(back[0].y, 7000000, 1e-3);
    // Elsewhere the bare name is not found (nor in a user directory of this user's).
    std::string nowhere = "XDG_DATA_HOME=" + folder / "home" + " PROJ_DATA=" + folder / "none";
    EXPECT_NE(tooltest::RunApp("echo '3300000 7000000 0 0' | " + nowhere + " cct" + pipeline, &out), 0);

    // PROJ_DATA replaces PROJ's own directories: the system one (the last PROJ searches without
    // it) stays in the list for proj.db.
    std::string searched;
    ASSERT_EQ(tooltest::RunApp("env -u PROJ_DATA -u PROJ_LIB projinfo --searchpaths | tail -n 1", &searched), 0);
    std::string system(1, ':');
    system.append(searched, 0, searched.find('\n'));

    // projinfo tells whether PROJ finds the file, as QGIS's lookup of the same string would.
    std::string projinfo = "projinfo -q -o PROJ '" + pipeline.substr(1) + "' 2>&1";
    ASSERT_EQ(tooltest::RunApp("PROJ_DATA=" + folder.Path() + system + " " + projinfo, &out), 0);
    EXPECT_EQ(out, "+proj=tinshift +file=ykj_etrs35fin.json\n");
    tooltest::RunApp(nowhere + system + " " + projinfo, &out);
    EXPECT_NE(out.find("File not found or invalid"), std::string::npos) << out;

    // cs2cs carries on from cct's output, in the model's output CRS, as from the tool's.
    std::string chained, direct;
    ASSERT_EQ(tooltest::RunApp("echo '3300000 7000000 0 0' | PROJ_DATA=" + folder.Path() + system + " cct" + pipeline +
                                   " | cs2cs -f %.6f EPSG:3067 EPSG:4326",
                               &chained),
              0);
    ASSERT_EQ(tooltest::RunApp("echo '299909.6269 6997066.2009' | cs2cs -f %.6f EPSG:3067 EPSG:4326", &direct), 0);
    std::vector<Point> latLon = tooltest::ReadPoints(chained);
    std::vector<Point> fromTool = tooltest::ReadPoints(direct);
    ASSERT_EQ(latLon.size(), 1u) << chained;
    ASSERT_EQ(fromTool.size(), 1u) << direct;
    EXPECT_EQ(latLon[0].x, fromTool[0].x);
    EXPECT_EQ(latLon[0].y, fromTool[0].y);
    EXPECT_NEAR(latLon[0].x, 63.0477, 1e-4); // latitude first in EPSG:4326
    EXPECT_NEAR(latLon[0].y, 23.0414, 1e-4);
}

} // namespace
