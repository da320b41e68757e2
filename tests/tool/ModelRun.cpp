// Model files end to end: info, invert, compare, the exports, unreadable models, and the demo.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ToolTestSupport.h"

namespace {

using tooltest::RunTool;
using tooltest::TempFolder;

// Five points: a square and its centre, 4 triangles, pixel frame onto a north-up map.
const char* kControlPoints = "0 0 1000 2000\n10 0 1020 2001\n0 10 999 1980\n10 10 1021 1979\n5 5 1010.5 1990.25\n";

// Google Test builds a new fixture object for each TEST_F, so every test here starts with its own
// folder and a freshly fitted m.pwm. Tests may add, damage or overwrite files without affecting
// one another.
class ModelRun : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes Google Test skip the test body, so no test goes on without
    // a model. `--outside default` matters too: it gives the model the affine piece 0 that the
    // info test expects.
    void SetUp() override
    {
        tooltest::WriteText(folder / "g.txt", kControlPoints);
        tooltest::RunResult fit = RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm", "--outside", "default"});
        ASSERT_EQ(fit.exitCode, 0) << fit.err;
    }
    TempFolder folder;
};

TEST_F(ModelRun, InfoAsTextAndJson)
{
    tooltest::RunResult text = RunTool({"info", folder / "m.pwm"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The whole text is compared, so spacing and line order count. Five pieces are the four
    // triangles plus piece 0. The destination extent mixes corners: 999 comes from the third
    // control point, 2001 from the second, 1021 and 1979 from the fourth.
    EXPECT_EQ(text.out, "model:              " + folder / "m.pwm" +
                            "\n"
                            "pieces:             5 (piece 0 is the default)\n"
                            "default piece:      affine\n"
                            "pieces 1 onwards:   4 affine\n"
                            "source extent:      0 0 to 10 10\n"
                            "destination extent: 999 1979 to 1021 2001\n");
    tooltest::RunResult json = RunTool({"info", folder / "m.pwm", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["pieces"], 5);
    EXPECT_EQ(j["piece_kinds"]["affine"], 4);
    EXPECT_EQ(j["default"]["kind"], "affine");
    // An affine map of the plane takes six numbers, three for each output coordinate.
    EXPECT_EQ(j["default"]["coefficients"][0].size(), 6u);
    EXPECT_EQ(j["source_extent"], nlohmann::json({0, 0, 10, 10}));
    EXPECT_EQ(j["destination_extent"], nlohmann::json({999, 1979, 1021, 2001}));
}

TEST_F(ModelRun, InvertAndCompare)
{
    ASSERT_EQ(RunTool({"invert", folder / "m.pwm", "-o", folder / "inv.pwm"}).exitCode, 0);
    // The same corners without the centre point. Whichever diagonal splits the square, its
    // midpoint goes to 1010.5 1989.5 or 1009.5 1990.5, not to the 1010.5 1990.25 of m.pwm, so the
    // two models must differ although they agree at all four corners.
    tooltest::WriteText(folder / "other.txt", "0 0 1000 2000\n10 0 1020 2001\n0 10 999 1980\n10 10 1021 1979\n");
    ASSERT_EQ(RunTool({"fit", folder / "other.txt", "-o", folder / "other.pwm"}).exitCode, 0);
    struct Case {
        const char* a;
        const char* b;
        const char* out;
        int exitCode;
    };
    // Exit code 0 covers both "same" and "inverse", so a script has to read the output to tell
    // them apart. The inverse pair is tried in both orders because the answer must not depend on
    // which model comes first.
    const Case cases[] = {
        {"m.pwm", "m.pwm", "same\n", 0},
        {"m.pwm", "inv.pwm", "inverse\n", 0},
        {"inv.pwm", "m.pwm", "inverse\n", 0},
        {"m.pwm", "other.pwm", "different\n", 1},
        {"other.pwm", "inv.pwm", "different\n", 1},
    };
    for (const Case& c : cases) {
        tooltest::RunResult run = RunTool({"compare", folder / c.a, folder / c.b});
        EXPECT_EQ(run.out, c.out) << c.a << " " << c.b;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.a << " " << c.b;
        EXPECT_EQ(run.err, "") << c.a << " " << c.b;
    }
    // The inverse maps the destination of a point back onto it.
    tooltest::RunResult there = RunTool({"transform", "-m", folder / "m.pwm"}, "2 7\n");
    // The first run's text is the second run's input, so the printed digits are tested as well. 2
    // 7 lies in the left triangle with weights 0.1, 0.5 and 0.4 and goes to about 1003.7 1986.1;
    // output rounded to a few decimals would miss the 1e-12 tolerance on the way back.
    tooltest::RunResult back = RunTool({"transform", "-m", folder / "inv.pwm"}, there.out);
    double x = 0, y = 0;
    // Both numbers must have been read, or the checks below would compare the initial zeros.
    ASSERT_EQ(std::sscanf(back.out.c_str(), "%lf %lf", &x, &y), 2) << back.out;
    EXPECT_NEAR(x, 2, 1e-12);
    EXPECT_NEAR(y, 7, 1e-12);
}

TEST_F(ModelRun, GeoJsonHasClosedCounterClockwiseRingsPerPieceAndSide)
{
    ASSERT_EQ(RunTool({"export-geojson", folder / "m.pwm", "-o", folder / "m.geojson"}).exitCode, 0);
    nlohmann::json j = nlohmann::json::parse(tooltest::ReadText(folder / "m.geojson"));
    EXPECT_EQ(j["type"], "FeatureCollection");
    // Four triangles on two sides; piece 0 gets no ring, having no triangle of its own.
    ASSERT_EQ(j["features"].size(), 8u);
    for (size_t f = 0; f < 8; ++f) {
        const nlohmann::json& feature = j["features"][f];
        // Features come in pairs, source before destination, with pieces counted from 1: feature 5
        // is piece 3, destination.
        EXPECT_EQ(feature["properties"]["piece"], static_cast<int>(f / 2 + 1));
        EXPECT_EQ(feature["properties"]["side"], f % 2 == 0 ? "source" : "destination");
        EXPECT_EQ(feature["properties"]["kind"], "affine");
        EXPECT_EQ(feature["geometry"]["type"], "Polygon");
        const nlohmann::json& ring = feature["geometry"]["coordinates"][0];
        ASSERT_EQ(ring.size(), 4u); // a triangle, closed
        EXPECT_EQ(ring[0], ring[3]);
        // Shoelace sum, twice the signed area and positive when the ring runs counterclockwise.
        // The ring 0 0, 10 0, 5 5 gives 0 + 50 + 0 = 50 for an area of 25. Reading ring[k + 1] up
        // to index 3 relies on the size and closure checked above.
        double twice = 0;
        for (size_t k = 0; k < 3; ++k) {
            twice += ring[k][0].get<double>() * ring[k + 1][1].get<double>() -
                     ring[k + 1][0].get<double>() * ring[k][1].get<double>();
        }
        // The destination rings are the harder half: this model mirrors the plane, so a triangle's
        // corners taken in one order run counterclockwise in the source and clockwise in the
        // destination. One shared vertex order would fail on one of the sides.
        EXPECT_GT(twice, 0) << "feature " << f;
    }
    // Standard output and one side only.
    tooltest::RunResult source = RunTool({"export-geojson", folder / "m.pwm", "--side", "source"});
    ASSERT_EQ(source.exitCode, 0) << source.err;
    nlohmann::json s = nlohmann::json::parse(source.out);
    ASSERT_EQ(s["features"].size(), 4u);
    // The first feature is piece 1's source ring in both exports, so leaving out a side must not
    // change the geometry that remains.
    EXPECT_EQ(s["features"][0]["geometry"], j["features"][0]["geometry"]);
}

TEST_F(ModelRun, SvgDrawsEveryPieceOnBothSides)
{
    tooltest::RunResult run = RunTool({"export-svg", folder / "m.pwm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(run.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0),
              0u);
    size_t paths = 0;
    for (size_t at = run.out.find("<path"); at != std::string::npos; at = run.out.find("<path", at + 1)) {
        ++paths;
    }
    // One path per triangle and side, as in the GeoJSON; a shape for piece 0 would raise the
    // count.
    EXPECT_EQ(paths, 8u);
    EXPECT_NE(run.out.find("<title>piece 4 affine</title>"), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.size() - 7), "</svg>\n");
}

TEST_F(ModelRun, UnreadableModelsGiveOneLine)
{
    std::string good = tooltest::ReadText(folder / "m.pwm");
    tooltest::WriteText(folder / "empty.pwm", "");
    tooltest::WriteText(folder / "cut.pwm", good.substr(0, good.size() / 2));
    std::string flipped = good;
    // Exclusive or with 0x20 flips a single bit, so the byte surely changes while the file keeps
    // its length. A size check alone cannot tell this file from the good one.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    tooltest::WriteText(folder / "flipped.pwm", flipped);
    for (const char* name : {"empty.pwm", "cut.pwm", "flipped.pwm"}) {
        tooltest::RunResult run = RunTool({"info", folder / name});
        EXPECT_EQ(run.exitCode, 1) << name;
        // The prefix stops before the reason, which may differ among the three kinds of damage.
        EXPECT_EQ(run.err.rfind("pwxform: " + folder / name + ": not a readable model file: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "") << name;
    }
    // compare's 1 says "different": trouble is 2, as for cmp and diff.
    tooltest::RunResult missing = RunTool({"compare", folder / "m.pwm", folder / "none.pwm"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "pwxform: " + folder / "none.pwm" + ": cannot open model file\n");
    tooltest::RunResult folderAsModel = RunTool({"info", folder.Path()});
    EXPECT_EQ(folderAsModel.err, "pwxform: " + folder.Path() + ": is a folder, not a model file\n");

    // A failed write leaves an existing file as it was and no temporary file behind.
    tooltest::WriteText(folder / "keep.pwm", "old");
    // The input is the half file from above, so the command fails while its output path names a
    // file that already exists.
    tooltest::RunResult invert = RunTool({"invert", folder / "cut.pwm", "-o", folder / "keep.pwm"});
    EXPECT_EQ(invert.exitCode, 1);
    EXPECT_EQ(tooltest::ReadText(folder / "keep.pwm"), "old");
    // The exact list is what would reveal a leftover: any extra name fails it. g.txt and m.pwm
    // come from SetUp, and none.pwm is absent because compare must not create what it cannot open.
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"cut.pwm", "empty.pwm", "flipped.pwm", "g.txt", "keep.pwm", "m.pwm"}));
}

TEST(CommandLine, HelpEverywhereAndUsageErrors)
{
    for (const char* command : {"fit", "import-tin", "transform", "window", "warp", "info", "invert", "compare",
                                "export-geojson", "export-svg", "demo"}) {
        tooltest::RunResult run = RunTool({command, "-h"});
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_NE(run.out.find("Usage: "), std::string::npos) << command;
    }
    tooltest::RunResult none = RunTool({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err, "pwxform: A subcommand is required (see pwxform -h)\n");
    // The test writes no a.txt, so the bad option value has to be refused before the control
    // points are opened. Exit code 2 marks a usage error, as against 1 for a command that failed
    // at its work.
    tooltest::RunResult unknown = RunTool({"fit", "a.txt", "-o", "m.pwm", "--default", "cubic"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err.rfind("pwxform: --default: ", 0), 0u) << unknown.err;
    // Usage lines name the program, as the subcommand's own do.
    EXPECT_NE(RunTool({"-h"}).out.find("Usage: pwxform [OPTIONS] SUBCOMMAND"), std::string::npos);
    EXPECT_NE(RunTool({"fit", "-h"}).out.find("Usage: pwxform fit [OPTIONS] GCPS"), std::string::npos);
}

TEST(CommandLine, VersionUnknownSubcommandsAndGdalwarpSpellings)
{
    TempFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
        std::string err;
    };
    // This path is not written, which makes it a probe: a case that ends with "cannot open model
    // file" and exit code 1 has got through option parsing. In the `-multi` case without `-m`,
    // reading it as `-m ulti` would instead complain about a file named ulti.
    const std::string missing = folder / "none.pwm";
    for (const Case& c : std::vector<Case>{
             {{"--version"}, 0, "pwxform " PW_PROJECT_VERSION "\n", ""},
             {{"bogus"}, 2, "", "pwxform: bogus: unknown subcommand (see pwxform -h)\n"},
             {{"bogus", "--version"}, 2, "", "pwxform: bogus: unknown subcommand (see pwxform -h)\n"},
             // -multi was read as -m ulti; it is gdalwarp's, and warp has no use for it.
             {{"warp", "-multi", "in.tif", "out.tif"}, 2, "", "pwxform: --model is required (see pwxform -h)\n"},
             {{"warp", "-multi", "-m", missing, "in.tif", "out.tif"},
              1,
              "",
              "pwxform: " + missing + ": cannot open model file\n"},
             {{"warp", "-m", missing, "-t_srs", "EPSG:3067", "in.tif", "out.tif"},
              1,
              "",
              "pwxform: " + missing + ": cannot open model file\n"},
         }) {
        tooltest::RunResult run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0] << " " << c.arguments.back();
        EXPECT_EQ(run.out, c.out) << c.arguments[0] << " " << c.arguments.back();
        EXPECT_EQ(run.err, c.err) << c.arguments[0] << " " << c.arguments.back();
    }
    // -t_srs is --crs: both at once are one option given twice.
    tooltest::RunResult twice =
        RunTool({"warp", "-m", missing, "-t_srs", "EPSG:3067", "--crs", "EPSG:4326", "in.tif", "out.tif"});
    // The model is missing here too, yet the code is 2 and not 1: the repeated option is caught
    // before the model is opened.
    EXPECT_EQ(twice.exitCode, 2) << twice.err;
}

TEST(DemoRun, WritesEveryFileItNames)
{
    TempFolder folder;
    // The test does not make this subfolder; the demo command has to.
    std::string out = folder / "demo";
    tooltest::RunResult run = RunTool({"demo", "--out", out, "--data", tooltest::SourcePath("data")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name :
         {"sample.pwm", "sample-rectified.png", "sample-rectified.pgw", "sample-pieces.svg", "sample-pieces.geojson"}) {
        EXPECT_TRUE(tooltest::Exists(out + "/" + name)) << name;
        // The path must stand indented by three spaces and end its line, so a mention inside a
        // sentence does not count.
        EXPECT_NE(run.out.find("   " + out + "/" + name + "\n"), std::string::npos) << name;
    }
    EXPECT_NE(run.out.find("read back: the same model\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("worst round trip error: "), std::string::npos) << run.out;
    // A separate run of the tool reads the model from disk, which does not depend on the demo's
    // own claim to have read it back.
    tooltest::RunResult compare = RunTool({"info", out + "/sample.pwm"});
    EXPECT_EQ(compare.exitCode, 0) << compare.err;
}

} // namespace
