// Output that cannot be written is an error: every command that writes to stdout, with stdout on
// a full disk, closed, or a pipe nobody reads.
#include <gtest/gtest.h>

#include <csignal>

#include "HardenedRun.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::HardenedRunOptions;
using tooltest::RunHardened;
using tooltest::RunTool;
using tooltest::StdoutKind;
using tooltest::TempFolder;

// Four corners of a 10 x 10 square and a point inside it. No single affine map fits them: the X
// values of opposite corners sum to 2021 on one diagonal and 2019 on the other.
const char* kControlPoints = "0 0 1000 2000\n10 0 1020 2001\n0 10 999 1980\n10 10 1021 1979\n5 5 1010.5 1990.25\n";

class StdoutFailureRun : public ::testing::Test {
protected:
    // Runs before each test, so each has its own folder and a freshly fitted m.pwm. If the fit
    // fails, the fatal assertion keeps the test's body from running.
    void SetUp() override
    {
        tooltest::WriteText(folder / "g.txt", kControlPoints);
        tooltest::RunResult fit = RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"});
        ASSERT_EQ(fit.exitCode, 0) << fit.err;
    }
    // Every command with what it writes to stdout, and the input it reads.
    struct Command {
        std::vector<std::string> arguments;
        std::string input;
    };
    // fit, import-tin, invert and warp put their result in a file but also print to stdout, so
    // they belong here too. The second fit writes again.pwm, which leaves m.pwm unchanged for the
    // commands that read it.
    std::vector<Command> Commands() const
    {
        std::string m = folder / "m.pwm";
        return {
            {{"transform", "-m", m}, "1 2 a\n# note\n3 4\n"},
            {{"transform", "-m", m, "--inverse"}, "1000 2000\n"},
            {{"window", "-m", m, "--size", "3x2"}, ""},
            {{"info", m}, ""},
            {{"info", m, "--json"}, ""},
            {{"compare", m, m}, ""},
            {{"export-geojson", m}, ""},
            {{"export-svg", m}, ""},
            {{"fit", folder / "g.txt", "-o", folder / "again.pwm"}, ""},
            {{"import-tin", tooltest::SourcePath("tests/fixtures/two-triangles.json"), "-o", folder / "tin.pwm"}, ""},
            {{"invert", m, "-o", folder / "inverse.pwm"}, ""},
            {{"warp", "-m", m, tooltest::SourcePath("data/sample.png"), folder / "w.png", "--size", "16x12"}, ""},
            {{"transform", "-h"}, ""},
        };
    }
    static std::string Describe(const Command& c)
    {
        std::string text;
        for (const std::string& a : c.arguments) {
            text += a + " ";
        }
        return text;
    }
    static HardenedRunOptions Options(StdoutKind kind, const std::string& input, bool ignoreSigpipe = false)
    {
        HardenedRunOptions options;
        options.stdoutKind = kind;
        options.ignoreSigpipe = ignoreSigpipe;
        // The lambda holds its own copy of the input, because it is called after this function has
        // returned. The result of put is not needed, as there is no second piece to hold back.
        options.feed = [input](const std::function<bool(const std::string&)>& put) { put(input); };
        return options;
    }
    // The last line of stderr (notes of fit and import-tin may come before it).
    static std::string LastLine(const std::string& err)
    {
        // The search starts before the final newline: in "note\nerr\n", of 9 characters, it starts
        // at 7, finds the newline at 4 and leaves "err\n". A single line has no earlier newline
        // and is returned whole. The size check keeps size() - 2 from wrapping below zero.
        size_t start = err.size() > 1 ? err.rfind('\n', err.size() - 2) : std::string::npos;
        return start == std::string::npos ? err : err.substr(start + 1);
    }
    TempFolder folder;
};

TEST_F(StdoutFailureRun, EveryCommandWritesItsOutputWhenItCan)
{
    for (const Command& c : Commands()) {
        tooltest::HardenedResult run = RunHardened(c.arguments, Options(StdoutKind::File, c.input));
        EXPECT_EQ(run.exitCode, 0) << Describe(c) << run.err;
        // The failure tests below rest on this: a command that printed nothing would have no write
        // to fail.
        EXPECT_FALSE(run.out.empty()) << Describe(c);
    }
}

TEST_F(StdoutFailureRun, AFullDiskIsAnErrorForEveryCommand)
{
    for (const Command& c : Commands()) {
        tooltest::HardenedResult run = RunHardened(c.arguments, Options(StdoutKind::Full, c.input));
        EXPECT_EQ(run.exitCode, 1) << Describe(c);
        EXPECT_EQ(LastLine(run.err), "pwxform: cannot write to stdout: No space left on device\n")
            << Describe(c) << run.err;
    }
}

TEST_F(StdoutFailureRun, AClosedStdoutIsAnErrorForEveryCommand)
{
    for (const Command& c : Commands()) {
        tooltest::HardenedResult run = RunHardened(c.arguments, Options(StdoutKind::Closed, c.input));
        EXPECT_EQ(run.exitCode, 1) << Describe(c);
        EXPECT_EQ(LastLine(run.err), "pwxform: cannot write to stdout: Bad file descriptor\n")
            << Describe(c) << run.err;
    }
}

TEST_F(StdoutFailureRun, APipeWithoutReaderEndsByTheSignalUnlessItIsIgnored)
{
    for (const Command& c : Commands()) {
        tooltest::HardenedResult killed = RunHardened(c.arguments, Options(StdoutKind::PipeNoReader, c.input));
        // The default action of SIGPIPE ends the process inside the write, so there is no exit
        // code or message to check. With the signal ignored, the same write returns EPIPE and the
        // tool reports it like the other failures.
        EXPECT_EQ(killed.signal, SIGPIPE) << Describe(c) << killed.err;
        tooltest::HardenedResult ignored = RunHardened(c.arguments, Options(StdoutKind::PipeNoReader, c.input, true));
        EXPECT_EQ(ignored.exitCode, 1) << Describe(c);
        EXPECT_EQ(LastLine(ignored.err), "pwxform: cannot write to stdout: Broken pipe\n")
            << Describe(c) << ignored.err;
    }
}

TEST_F(StdoutFailureRun, TransformStopsAtTheFirstFailedWrite)
{
    // Far more output than any buffer: the tool gives up once a write fails, it does not read on.
    HardenedRunOptions options;
    options.stdoutKind = StdoutKind::Full;
    bool allTaken = true;
    tooltest::Feeder lines = tooltest::RepeatedLines("1 2 a", 2000000);
    options.feed = [&](const std::function<bool(const std::string&)>& put) {
        // Keeps the result of the latest put and also hands it back to the feeder, so that the
        // feeder learns when the tool has stopped taking input.
        lines([&](const std::string& piece) { return allTaken = put(piece); });
    };
    tooltest::HardenedResult run = RunHardened({"transform", "-m", folder / "m.pwm"}, options);
    EXPECT_EQ(run.exitCode, 1);
    // The whole of stderr is compared, not just its last line, so the failure must be reported
    // once and with nothing before it.
    EXPECT_EQ(run.err, "pwxform: cannot write to stdout: No space left on device\n");
    EXPECT_FALSE(allTaken) << "the tool read all 12 MB of its input after its output failed";
}

} // namespace
