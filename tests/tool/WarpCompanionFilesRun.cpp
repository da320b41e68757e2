// The files a warp writes beside its raster (a world file, a driver's side files) follow the
// raster's rules: a symbolic link stays and its target is replaced, a device is written through,
// an existing file's mode stays; the old companions go before the new raster is placed, so that
// a kill between two renames leaves no raster beside another run's companions.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ToolTestSupport.h"

namespace {

using tooltest::RunApp;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

// Source and map differ only by an offset, one metre a pixel: source (40, -30) goes to (500040,
// 6999970). The 40 x 30 image spans exactly the four points, with source y negative downwards. The
// helper returns void because ASSERT_EQ needs that, and a failed assertion leaves only this
// helper, not the test that called it.
void PrepareModelAndImage(const TempFolder& folder)
{
    tooltest::WriteText(folder / "g.points", "#CRS: EPSG:3067\nmapX,mapY,sourceX,sourceY,enable\n"
                                             "500000,7000000,0,0,1\n500040,7000000,40,0,1\n"
                                             "500000,6999970,0,-30,1\n500040,6999970,40,-30,1\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.points", "-o", folder / "m.pwm"}).exitCode, 0);
    std::string out;
    ASSERT_EQ(RunApp("gdal_create -q -of GTiff -outsize 40 30 -bands 1 -burn 9 '" + folder / "in.tif" + "'", &out), 0)
        << out;
}

// lstat reports a link itself, where stat would follow it and hide whether the link survived. A
// missing path gives 0, which matches no S_IS test and none of the modes expected here.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Temporary files carry ".pwxform-" in their names, so an empty result means the run removed or
// renamed its own.
std::vector<std::string> Leftovers(const TempFolder& folder)
{
    std::vector<std::string> found;
    for (const std::string& name : folder.Names()) {
        if (name.find(".pwxform-") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

RunResult WarpEnvi(const TempFolder& folder)
{
    return RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", folder / "w.bil", "-of", "ENVI"});
}

// The link's target is relative, so it resolves against the folder that holds the link. The warp
// has to find kept/w.hdr from there, not from its own working directory.
TEST(WarpCompanionFilesRun, ADriversSideFileThatIsALinkStaysALinkAndItsTargetIsReplaced)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    ASSERT_EQ(mkdir((folder / "kept").c_str(), 0755), 0);
    tooltest::WriteText(folder / "kept/w.hdr", "the old header");
    ASSERT_EQ(symlink("kept/w.hdr", (folder / "w.hdr").c_str()), 0);
    RunResult run = WarpEnvi(folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(S_ISLNK(ModeOf(folder / "w.hdr")));
    const std::string header = tooltest::ReadText(folder / "kept/w.hdr");
    // rfind with position 0 can match only at the start, so this asks whether the header begins
    // with the ENVI line and the old text is gone.
    EXPECT_EQ(header.rfind("ENVI\n", 0), 0u) << header;
    std::string info;
    // GDAL finds the raster's size in the header, so a successful gdalinfo shows that w.bil and
    // the header behind the link belong together.
    ASSERT_EQ(RunApp("gdalinfo '" + folder / "w.bil" + "'", &info), 0) << info;
    EXPECT_NE(info.find("Size is "), std::string::npos) << info;
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
}

TEST(WarpCompanionFilesRun, AWorldFileThatIsALinkToADeviceIsWrittenThrough)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    ASSERT_EQ(symlink("/dev/null", (folder / "out.pgw").c_str()), 0);
    RunResult run = RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", folder / "out.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(S_ISLNK(ModeOf(folder / "out.pgw")));
    // A rename onto the resolved target would put a plain file where the device was, so the device
    // itself is checked as well as the link.
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
    EXPECT_TRUE(tooltest::Exists(folder / "out.png"));
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
}

// Opening a FIFO for writing without a reader would block, or fail if opened non-blocking. The run
// must end with its one error line while the old raster, the FIFO and the folder are as before, so
// the companion's check has to come ahead of the raster's rename.
TEST(WarpCompanionFilesRun, ASideFileThatIsAFifoWithoutAReaderFailsTheWarpBeforeAnythingIsPlaced)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    tooltest::WriteText(folder / "w.bil", "the old raster");
    ASSERT_EQ(mkfifo((folder / "w.hdr").c_str(), 0644), 0);
    RunResult run = WarpEnvi(folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "pwxform: " + folder / "w.hdr" + ": cannot write (a FIFO with no reader)\n");
    EXPECT_EQ(tooltest::ReadText(folder / "w.bil"), "the old raster");
    EXPECT_TRUE(S_ISFIFO(ModeOf(folder / "w.hdr")));
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
}

TEST(WarpCompanionFilesRun, CompanionsKeepTheirModesUnderAnyUmask)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> companions;
    };
    const std::vector<Case> cases = {
        {{"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", folder / "w.bil", "-of", "ENVI"}, {"w.hdr"}},
        {{"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", folder / "out.png"}, {"out.pgw"}},
    };
    // The tool inherits the umask through fork and execv, so it is set here in the test process.
    // Under 077 a file asked for with 0666 comes out as 0600.
    const mode_t previous = umask(077);
    for (const Case& c : cases) {
        RunResult fresh = RunTool(c.args);
        ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
        for (const std::string& name : c.companions) {
            EXPECT_EQ(ModeOf(folder / name) & 07777, 0600u) << name; // a new file gets the umask's mode
            // 0644 has read bits that the umask of 077 would strip from a new file, so finding it
            // after the second run shows the mode was carried over and not made afresh.
            ASSERT_EQ(chmod((folder / name).c_str(), 0644), 0);
        }
        RunResult again = RunTool(c.args);
        ASSERT_EQ(again.exitCode, 0) << again.err;
        for (const std::string& name : c.companions) {
            EXPECT_EQ(ModeOf(folder / name) & 07777, 0644u) << name;
        }
    }
    // The umask belongs to the whole process, so later tests would inherit it too.
    umask(previous);
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
}

// A path as strace prints it.
std::string Quoted(const std::string& path)
{
    std::string quoted(1, '"');
    quoted.append(path);
    quoted.push_back('"');
    return quoted;
}

// The order of the renames and removals, as strace shows them; skipped where the tests may not
// trace (no strace, or no ptrace in the container).
TEST(WarpCompanionFilesRun, OldCompanionsGoBeforeTheNewRasterAndNewOnesAfterIt)
{
    // Tracing a trivial command first tells a machine that forbids tracing from a real failure of
    // the warp.
    if (RunApp("strace -qq -o /dev/null true") != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    TempFolder folder;
    PrepareModelAndImage(folder);
    struct Case {
        std::string output;
        std::vector<std::string> extra;
        std::string companion;
    };
    const std::vector<Case> cases = {
        {"out.png", {}, "out.pgw"},
        {"w.bil", {"-of", "ENVI"}, "w.hdr"},
    };
    for (const Case& c : cases) {
        // A first run makes the pair that the second replaces.
        std::string command = std::string(PWXFORM_PATH) + " warp -q -m '" + folder / "m.pwm" + "' '" +
                              folder / "in.tif" + "' '" + folder / c.output + "'";
        for (const std::string& word : c.extra) {
            command += " " + word;
        }
        // Untraced, so that the log below holds only the calls of the run that replaces an
        // existing pair.
        ASSERT_EQ(RunApp(command), 0);
        const std::string log = folder / "trace.txt";
        std::string out;
        ASSERT_EQ(
            RunApp("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=rename,renameat,renameat2,unlink,unlinkat -o '" +
                       log + "' " + command, // the leak checker does not run under ptrace
                   &out),
            0)
            << out;
        const std::string trace = tooltest::ReadText(log);
        const std::string companion = Quoted(folder / c.companion);
        // The quotes are part of the search, so only the exact full path matches, not a temporary
        // name or a longer path that contains it. The companion's first mention should be its
        // removal, the raster's first its placing, and the companion's second its own placing.
        const size_t removed = trace.find(companion);
        const size_t raster = trace.find(Quoted(folder / c.output));
        // If the companion was not found, removed + 1 wraps to 0 and the search is harmless; the
        // assertions below then report it.
        const size_t placed = trace.find(companion, removed + 1);
        ASSERT_NE(removed, std::string::npos) << trace;
        ASSERT_NE(raster, std::string::npos) << trace;
        ASSERT_NE(placed, std::string::npos) << trace;
        // With out.png the order must be: out.pgw removed, out.png placed, out.pgw placed. A kill
        // between any two steps then leaves a raster without a companion at worst, not one beside
        // the old run's world file.
        EXPECT_LT(removed, raster) << trace;
        EXPECT_LT(raster, placed) << trace;
        // Start of the trace line that holds the first mention: one past the newline before it, or
        // 0 when it is on the first line.
        const size_t lineStart = trace.rfind('\n', removed) == std::string::npos ? 0 : trace.rfind('\n', removed) + 1;
        // The call's name stands before the path on its line; "unlink" also matches unlinkat.
        // Without this check, a rename naming the companion first would pass as a removal.
        EXPECT_NE(trace.substr(lineStart, removed - lineStart).find("unlink"), std::string::npos) << trace;
        std::remove(log.c_str());
    }
}

} // namespace
