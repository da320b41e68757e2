// pwxform import-tin, end to end: a small fixture with its notes, the Finnish triangulation,
// and broken files.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/TinImport.h"
#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using tooltest::RunTool;
using tooltest::TempFolder;

// Import writes the model and a separate transform run reads it back, so the expected numbers,
// worked by hand from the fixture's vertices, cover the model file as well as the mapping.
TEST(TinImportRun, FixtureMapsByBarycentricInterpolationAndItsFallbackOutside)
{
    TempFolder folder;
    std::string tin = tooltest::SourcePath("tests/fixtures/two-triangles.json");
    tooltest::RunResult run = RunTool({"import-tin", tin, "-o", folder / "m.pwm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The exact match on stderr means this note is the only one, and the exit code above shows
    // that a skipped triangle does not fail the import.
    EXPECT_EQ(run.err, "pwxform: note: 1 triangle without area in the source carries no transform and was skipped\n");
    // The file's fallback_strategy "nearest_side": piece 0 marks it.
    EXPECT_EQ(run.out, "5 vertices, 3 triangles: 3 pieces (piece 0 none, nearest side outside: the triangle of the "
                       "nearest hull edge) written to " +
                           folder / "m.pwm" + "\n");

    // Vertices: (0,0)->(100.25,1000.5) (10,0)->(110.5,1001) (10,10)->(110,1011) (0,10)->(100,1010.25).
    // Triangle 0,1,2 at weights (0.5, 0.25, 0.25) and triangle 0,2,3 at (0.2, 0.3, 0.5); left of
    // the square, the affine of triangle 0,2,3 carries on: X = 100.25 + x - 0.025 y,
    // Y = 1000.5 + 0.075 x + 0.975 y.
    tooltest::RunResult mapped = RunTool({"transform", "-m", folder / "m.pwm"}, "5 2.5 a\n3 8 b\n-4 3 c\n");
    // The points end in a label each (a, b, c). One lies in each triangle and the last outside
    // both, so every way of choosing a piece is asked once.
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err;
    std::vector<Point> points = tooltest::ReadPoints(mapped.out);
    ASSERT_EQ(points.size(), 3u);
    // The weights give the point back from the sources: x = 0.25 * 10 + 0.25 * 10 = 5 and y = 0.25
    // * 10 = 2.5. The image is (105.25, 1003.25). Doubles near 1000 are about 1.1e-13 apart, so
    // 1e-12 leaves room for a few roundings only, and the printed text must carry nearly all
    // digits.
    EXPECT_NEAR(points[0].x, 0.5 * 100.25 + 0.25 * 110.5 + 0.25 * 110, 1e-12);
    EXPECT_NEAR(points[0].y, 0.5 * 1000.5 + 0.25 * 1001 + 0.25 * 1011, 1e-12);
    EXPECT_NEAR(points[1].x, 0.2 * 100.25 + 0.3 * 110 + 0.5 * 100, 1e-12);
    EXPECT_NEAR(points[1].y, 0.2 * 1000.5 + 0.3 * 1011 + 0.5 * 1010.25, 1e-12);
    // At (-4, 3) the affine gives X = 96.175 and Y = 1003.125. Its Y coefficients come from the
    // edges: (1010.25 - 1000.5) / 10 = 0.975 up the left side, and (1011 - 1010.25) / 10 = 0.075
    // along the top.
    EXPECT_NEAR(points[2].x, 100.25 - 4 - 0.075, 1e-12);
    EXPECT_NEAR(points[2].y, 1000.5 - 0.3 + 2.925, 1e-12);
}

// Expected values come from the triangulation file's own vertices, not from the model. Vertices
// test the places where neighbouring triangles meet and must agree; centroids test the inside of
// each triangle, where a single piece answers.
TEST(TinImportRun, FinnishTriangulationMapsEveryVertexOntoItsTarget)
{
    TempFolder folder;
    std::string tin = tooltest::SourcePath("data/tin/fi_nls_ykj_etrs35fin.json");
    tooltest::RunResult run = RunTool({"import-tin", tin, "-o", folder / "fi.pwm", "--default", "affine"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One piece for each of the 1450 triangles, and piece 0 from the --default option.
    EXPECT_EQ(run.out,
              "767 vertices, 1450 triangles: 1451 pieces (piece 0 affine) written to " + folder / "fi.pwm" + "\n");

    piecewise::kit::TinData data = piecewise::kit::ReadTinFile(tin);
    std::vector<Point> sources, centroids, expected;
    for (const piecewise::kit::PointPair& v : data.vertices) {
        sources.push_back(v.source);
    }
    for (const piecewise::kit::Triangle& t : data.triangles) {
        // An affine map keeps weights, so the centroid of the sources (each corner at 1/3) must
        // land on the centroid of the targets.
        Point s{}, e{};
        for (int k = 0; k < 3; ++k) {
            s.x += data.vertices[t[k]].source.x / 3;
            s.y += data.vertices[t[k]].source.y / 3;
            e.x += data.vertices[t[k]].target.x / 3;
            e.y += data.vertices[t[k]].target.y / 3;
        }
        centroids.push_back(s);
        expected.push_back(e);
    }
    tooltest::RunResult atVertices = RunTool({"transform", "-m", folder / "fi.pwm"}, tooltest::PointLines(sources));
    ASSERT_EQ(atVertices.exitCode, 0) << atVertices.err;
    std::vector<Point> mapped = tooltest::ReadPoints(atVertices.out);
    // An ASSERT, because the loop below indexes both lists by k: a lost or extra output line would
    // pair points with the wrong vertices or run past the end.
    ASSERT_EQ(mapped.size(), data.vertices.size());
    for (size_t k = 0; k < mapped.size(); ++k) {
        EXPECT_NEAR(mapped[k].x, data.vertices[k].target.x, 1e-6) << "vertex " << k;
        EXPECT_NEAR(mapped[k].y, data.vertices[k].target.y, 1e-6) << "vertex " << k;
    }
    tooltest::RunResult atCentroids = RunTool({"transform", "-m", folder / "fi.pwm"}, tooltest::PointLines(centroids));
    mapped = tooltest::ReadPoints(atCentroids.out);
    ASSERT_EQ(mapped.size(), centroids.size());
    for (size_t k = 0; k < mapped.size(); ++k) {
        // Northings here are around 7 million, where doubles are about 1e-9 apart; 1e-6 leaves
        // room for rounding in the solve and in the text.
        EXPECT_NEAR(mapped[k].x, expected[k].x, 1e-6) << "triangle " << k;
        EXPECT_NEAR(mapped[k].y, expected[k].y, 1e-6) << "triangle " << k;
    }
    // And back: the inverse of every affine piece is exact up to rounding.
    tooltest::RunResult back = RunTool({"transform", "-m", folder / "fi.pwm", "--inverse"}, atCentroids.out);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    std::vector<Point> returned = tooltest::ReadPoints(back.out);
    ASSERT_EQ(returned.size(), centroids.size());
    for (size_t k = 0; k < returned.size(); ++k) {
        EXPECT_NEAR(returned[k].x, centroids[k].x, 1e-6) << "triangle " << k;
        EXPECT_NEAR(returned[k].y, centroids[k].y, 1e-6) << "triangle " << k;
    }
}

// Each case breaks one thing in an otherwise acceptable start of a file, so that the message can
// be tied to that fault alone.
TEST(TinImportRun, BrokenFilesNameTheirFaultAndWriteNothing)
{
    // Both fragments end in a comma inside an open object: a case that uses them has to add at
    // least one more member and the closing brace.
    const std::string head = R"({"file_type": "triangulation_file", "format_version": "1.0", )";
    const std::string columns = R"("vertices_columns": ["source_x", "source_y", "target_x", "target_y"], )"
                                R"("triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"], )";
    struct Case {
        std::string name;
        std::string text;
        std::string error; // after "pwxform: <file>: "
    };
    // Rows and indices count from 0. In the last case three vertices make 2 the highest valid
    // index, so 3 is the first one out of range.
    const Case cases[] = {
        {"not json", "{\"file_type\": ", "not a JSON file"},
        {"array", "[1, 2]", "not a triangulation file (the JSON is not an object)"},
        {"file type", R"({"file_type": "grid", "format_version": "1.0"})",
         "not a triangulation file (file_type is not \"triangulation_file\")"},
        {"version", R"({"file_type": "triangulation_file", "format_version": "2.0"})",
         "format_version 2.0 is not supported (1.0 and 1.1 are)"},
        {"vertical only",
         head + R"("transformed_components": ["vertical"], )" + columns + R"("vertices": [], "triangles": []})",
         "the file transforms the vertical component only; there is nothing horizontal to import"},
        {"missing column",
         head +
             R"("vertices_columns": ["source_x", "source_y", "target_x"], "triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"], "vertices": [], "triangles": []})",
         "vertices_columns has no \"target_y\" column"},
        {"missing vertices", head + columns + R"("triangles": []})", "missing \"vertices\""},
        {"short row", head + columns + R"("vertices": [[0, 0, 1]], "triangles": []})",
         "vertex 0 does not have 4 values"},
        {"text value", head + columns + R"("vertices": [[0, 0, 1, "x"]], "triangles": []})",
         "vertex 0 has a value that is not a number"},
        {"index out of range",
         head + columns + R"("vertices": [[0, 0, 1, 1], [1, 0, 2, 1], [0, 1, 1, 2]], "triangles": [[0, 1, 3]]})",
         "triangle 0 names a vertex that does not exist"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the listing below cannot show files left by the case
        // before.
        TempFolder folder;
        tooltest::WriteText(folder / "t.json", c.text);
        tooltest::RunResult run = RunTool({"import-tin", folder / "t.json", "-o", folder / "m.pwm"});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        // The whole of stderr is compared, so a second message or a missing file name fails too.
        EXPECT_EQ(run.err, "pwxform: " + folder / "t.json" + ": " + c.error + "\n") << c.name;
        // With only the input left, neither m.pwm nor a partly written file under another name
        // remains in the folder.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.json"}) << c.name;
    }
}

} // namespace
