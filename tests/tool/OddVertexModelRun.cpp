// Valid model files whose regions hold NaN, infinite or huge vertices: every command that reads a
// model either does its work or fails with one line of its own, never with a library's internal
// text, and transform maps the points as the pieces' boxes say.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "piecewise/kit/Model.h"
#include "support/Models.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::RunTool;
using tooltest::TempFolder;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct OddFile {
    const char* name;
    std::vector<double> vertices; // of piece 1's source and destination
};

const std::vector<OddFile>& OddFiles()
{
    static const std::vector<OddFile> files = {
        {"nan-first.pwm", {kNaN, 0, 10, 0, 10, 10, 0, 10}},
        {"nan-later.pwm", {0, 0, 10, kNaN, 10, 10, 0, 10}},
        {"all-nan.pwm", {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
        {"infinite.pwm", {0, 0, kInf, 0, 10, 10}},
        {"huge.pwm", {-1e300, -1e300, 1e300, -1e300, 1e300, 1e300, -1e300, 1e300}},
        {"largest.pwm", {-DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX}},
    };
    return files;
}

std::string Write(const TempFolder& folder, const OddFile& file)
{
    const std::string path = folder / file.name;
    piecewise::kit::Model(
        pwtest::NewModel({
            {pwtest::kIdentity, {}, {}},
            {{1, 0, 5, 0, 1, -5}, file.vertices, file.vertices},
            {{2, 0, 0, 0, 2, 0}, pwtest::Rectangle(20, 20, 30, 30), pwtest::Rectangle(40, 40, 60, 60)},
        }))
        .Store(path);
    return path;
}

void ExpectNoInternalText(const tooltest::RunResult& run, const std::string& what)
{
    EXPECT_EQ(run.err.find("internal"), std::string::npos) << what << ": " << run.err;
    EXPECT_EQ(run.err.find("vector::"), std::string::npos) << what << ": " << run.err;
    EXPECT_EQ(run.err.find("basic_string"), std::string::npos) << what << ": " << run.err;
}

void ExpectDoneOrOneLine(const tooltest::RunResult& run, const std::string& what)
{
    ExpectNoInternalText(run, what);
    if (run.exitCode != 0) {
        EXPECT_EQ(run.exitCode, 1) << what;
        EXPECT_EQ(run.err.rfind("pwxform: ", 0), 0u) << what << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": " << run.err;
    }
}

TEST(OddVertexModelRun, EveryModelCommandWorksOrFailsInOneLine)
{
    TempFolder folder;
    for (const OddFile& file : OddFiles()) {
        const std::string path = Write(folder, file);
        const std::string out = folder / "out";
        ExpectDoneOrOneLine(RunTool({"info", path}), std::string(file.name) + " info");
        ExpectDoneOrOneLine(RunTool({"info", path, "--json"}), std::string(file.name) + " info --json");
        ExpectDoneOrOneLine(RunTool({"transform", "-m", path}, "25 25\n1 1\nnan 3\n"),
                            std::string(file.name) + " transform");
        ExpectDoneOrOneLine(RunTool({"transform", "-m", path, "--inverse"}, "50 50\n"),
                            std::string(file.name) + " transform --inverse");
        ExpectDoneOrOneLine(RunTool({"invert", path, "-o", out + ".pwm"}), std::string(file.name) + " invert");
        // NaN equals nothing, so such a model need not be the same as itself.
        ExpectNoInternalText(RunTool({"compare", path, path}), std::string(file.name) + " compare");
        ExpectDoneOrOneLine(RunTool({"export-geojson", path, "-o", out + ".geojson"}),
                            std::string(file.name) + " export-geojson");
        ExpectDoneOrOneLine(RunTool({"export-svg", path, "-o", out + ".svg"}), std::string(file.name) + " export-svg");
    }
}

// The square piece 2 maps as its transform says whatever piece 1 holds; a point only piece 1's
// box could take goes where the class's box rule sends it.
TEST(OddVertexModelRun, TransformMapsThroughThePiecesTheBoxesAdmit)
{
    TempFolder folder;
    for (const OddFile& file : OddFiles()) {
        const std::string path = Write(folder, file);
        tooltest::RunResult run = RunTool({"transform", "-m", path}, "25 25\n-50 -50\n");
        ASSERT_EQ(run.exitCode, 0) << file.name << ": " << run.err;
        const bool bigPiece = std::string(file.name) == "huge.pwm" || std::string(file.name) == "largest.pwm";
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), bigPiece ? "30 20" : "50 50") << file.name;
        EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), bigPiece ? "-45 -55\n" : "-50 -50\n") << file.name;
    }
}

} // namespace
