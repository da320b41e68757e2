// Inputs that carry a model transformer node of their own: a VRT whose source is a warped VRT,
// opened only when the warp reads it, while clones of the warp's transformer are being made.
// The node cannot name the warp's transformer, so the warp fails with one line and no output.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolTestSupport.h"

namespace {

using tooltest::RunTool;
using tooltest::TempFolder;

std::string Fixture(const std::string& name)
{
    return tooltest::SourcePath("tests/tool/fixtures/transformer-nodes/" + name);
}

TEST(TransformerNodes, ANodeInAnInputNamesNoTransformerOfTheWarp)
{
    TempFolder folder;
    ASSERT_EQ(RunTool({"fit", tooltest::SourcePath("data/sample.gcps"), "-o", folder / "m.pwm"}).exitCode, 0);
    struct Case {
        const char* input;
        std::string error; // the whole of stderr
    };
    const Case cases[] = {
        // An address where the transformer's token belongs, in a warped VRT beside the input that
        // reads the input again: the loop is refused before GDAL opens anything.
        {"outer.vrt", "pwxform: " + Fixture("outer.vrt") + ": its VRTs nest deeper than 16 levels\n"},
        // The same inline, in 0.4 kB: GDAL fails first on the inline VRT's missing source.
        {"inline.vrt", "pwxform: warp failed: : No such file or directory\n"},
        // A token no warp of this process drew.
        {"token.vrt", "pwxform: warp failed: PiecewiseModelTransformer: no warp of this process made the node; "
                      "the transformer is not read from files\n"},
    };
    for (const Case& c : cases) {
        for (const char* threads : {"1", "4"}) {
            tooltest::RunResult run = RunTool(
                {"warp", "-q", "--threads", threads, "-m", folder / "m.pwm", Fixture(c.input), folder / "out.tif"});
            EXPECT_EQ(run.exitCode, 1) << c.input << " with " << threads << " threads: " << run.err;
            EXPECT_EQ(run.err, c.error) << c.input << " with " << threads << " threads";
            EXPECT_FALSE(tooltest::Exists(folder / "out.tif")) << c.input;
        }
    }
}

} // namespace
