// pwxform transform keeps its memory bounded whatever the input: millions of blank or comment
// lines, comments between points, long rests, and a line with no end.
#include <gtest/gtest.h>

#include <sstream>

#include "HardenedRun.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "PointStream.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::HardenedRunOptions;
using tooltest::RunHardened;
using tooltest::TempFolder;

// X = x + 1000, Y = y + 2000 everywhere.
const char* kShift = "0 0 1000 2000\n10 0 1010 2000\n0 10 1000 2010\n10 10 1010 2010\n";

// Far below what holding the lines of these inputs took (660 MB for ten million blank lines),
// and well above what the tool needs to stream them: under 11 MB, and under 90 MB with the
// address sanitizer. The test itself keeps outputs in files, so that it stays below this too.
constexpr int64_t kPeakLimitKilobytes = 150 * 1024;

class StreamingRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        tooltest::WriteText(folder / "g.txt", kShift);
        ASSERT_EQ(tooltest::RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    }
    TempFolder folder;
};

TEST_F(StreamingRun, PassThroughLinesDoNotPileUp)
{
    struct Case {
        const char* name;
        tooltest::Feeder feed;
        int64_t lines;  // lines of output
        int64_t points; // of them mapped points "1001 2002 p"
    };
    const int64_t millions = 1000000;
    auto pointsAround = [](tooltest::Feeder middle) {
        return [middle](const std::function<bool(const std::string&)>& put) {
            if (put("1 2 p\n")) {
                middle(put);
                put("1 2 p\n");
            }
        };
    };
    const Case cases[] = {
        {"blank lines", tooltest::RepeatedLines("", 10 * millions), 10 * millions, 0},
        {"comment lines", tooltest::RepeatedLines("# a comment line", 10 * millions), 10 * millions, 0},
        {"comments between two points", pointsAround(tooltest::RepeatedLines("#", 10 * millions)), 10 * millions + 2,
         2},
        {"points with long rests", tooltest::RepeatedLines("1 2 p" + std::string(1000, 'r'), 200000), 200000, 200000},
    };
    for (const Case& c : cases) {
        HardenedRunOptions options;
        options.feed = c.feed;
        options.outPath = folder / "out.txt";
        tooltest::HardenedResult run = RunHardened({"transform", "-m", folder / "m.pwm"}, options);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_LT(run.peakKilobytes, kPeakLimitKilobytes)
            << c.name << ", the test itself at " << run.launcherKilobytes << " KB";
        EXPECT_EQ(tooltest::CountInFile(options.outPath, "\n"), c.lines) << c.name;
        EXPECT_EQ(tooltest::CountInFile(options.outPath, "1001 2002 p"), c.points) << c.name;
    }
}

TEST_F(StreamingRun, ALineLongerThanTheLimitIsRefusedAfterThePointsBeforeIt)
{
    struct Case {
        const char* name;
        std::string line;
        bool ended; // followed by a newline, or the input just stops
    };
    const std::string longest(pwx::kLongestPointLine - 2, 'r');
    const Case cases[] = {
        {"one byte too long", "1 2 " + longest, true},
        {"one byte too long at the end of the input", "1 2 " + longest, false},
        {"a comment", "#" + longest + "xyz", true},
    };
    for (const Case& c : cases) {
        HardenedRunOptions options;
        options.feed = [&c](const std::function<bool(const std::string&)>& put) {
            put("3 4 first\n# kept\n");
            put(c.line + (c.ended ? "\n5 6\n" : ""));
        };
        tooltest::HardenedResult run = RunHardened({"transform", "-m", folder / "m.pwm"}, options);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.err, "pwxform: stdin line 3: longer than 1048576 bytes\n") << c.name;
        EXPECT_EQ(run.out, "1003 2004 first\n# kept\n") << c.name;
    }
    // At the limit exactly, with and without a carriage return counted in it.
    for (const std::string& line : {"1 2 " + std::string(pwx::kLongestPointLine - 4, 'r'),
                                    "1 2 " + std::string(pwx::kLongestPointLine - 5, 'r') + "\r"}) {
        HardenedRunOptions options;
        options.feed = [&line](const std::function<bool(const std::string&)>& put) { put(line + "\n"); };
        tooltest::HardenedResult run = RunHardened({"transform", "-m", folder / "m.pwm"}, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out,
                  "1001 2002 " + std::string(pwx::kLongestPointLine - (line.back() == '\r' ? 5 : 4), 'r') + "\n");
    }
}

TEST_F(StreamingRun, ALineWithoutEndDoesNotTakeTheMachine)
{
    // 200 MB without a newline: refused once the limit is passed, without reading the rest.
    HardenedRunOptions options;
    bool allTaken = true;
    options.feed = [&allTaken](const std::function<bool(const std::string&)>& put) {
        std::string piece(1 << 20, '7');
        for (int k = 0; k < 200 && allTaken; ++k) {
            allTaken = put(piece);
        }
    };
    tooltest::HardenedResult run = RunHardened({"transform", "-m", folder / "m.pwm"}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "pwxform: stdin line 1: longer than 1048576 bytes\n");
    EXPECT_LT(run.peakKilobytes, kPeakLimitKilobytes) << "the test itself at " << run.launcherKilobytes << " KB";
    EXPECT_FALSE(allTaken);
}

TEST(PointStream, HeldTextGoingOutEarlyKeepsTheOrder)
{
    const piecewise::kit::Model model = piecewise::kit::Fit(piecewise::kit::ParseControlPointText(kShift, "g")).model;
    // Runs of comments and long rests past the size at which held text goes out, between points.
    std::string input, expected;
    for (int k = 0; k < 40; ++k) {
        std::string comments, rest(k % 3 == 0 ? 300000 : 5, static_cast<char>('a' + k % 26));
        for (int j = 0; j < (k % 5) * 40000; ++j) {
            comments += "# " + std::to_string(j) + "\n";
        }
        input += comments + std::to_string(k % 10) + " 1 " + rest + "\n\n";
        expected += comments + std::to_string(1000 + k % 10) + " 2001 " + rest + "\n\n";
    }
    for (int32_t batch : {4096, 7, 1}) {
        std::istringstream in(input);
        std::ostringstream out;
        EXPECT_EQ(pwx::TransformStream(model, in, out, "stdin", batch), 40) << batch;
        EXPECT_TRUE(out.str() == expected) << batch;
    }
}

TEST(PointStream, AFailedWriteOrReadIsAnError)
{
    const piecewise::kit::Model model = piecewise::kit::Fit(piecewise::kit::ParseControlPointText(kShift, "g")).model;
    std::istringstream in("1 2\n");
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    try {
        pwx::TransformStream(model, in, out, "stdin", 4096, "the output");
        FAIL() << "no error";
    } catch (const piecewise::kit::Error& e) {
        EXPECT_STREQ(e.what(), "cannot write to the output");
    }
    std::istringstream unreadable("1 2\n");
    unreadable.setstate(std::ios::badbit);
    std::ostringstream ignored;
    try {
        pwx::TransformStream(model, unreadable, ignored, "pts.txt");
        FAIL() << "no error";
    } catch (const piecewise::kit::Error& e) {
        EXPECT_STREQ(e.what(), "cannot read pts.txt");
    }
}

} // namespace
