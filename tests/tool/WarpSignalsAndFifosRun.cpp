// A warp ended by SIGINT, SIGTERM or SIGHUP leaves no temporary file, the driver's side files
// included; a FIFO output that nobody reads is an error, not a wait; an input whose companion
// files (what GDAL reads beside it) include a FIFO is refused before GDAL would wait on it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ToolTestSupport.h"

namespace {

using tooltest::RunApp;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

void PrepareModelAndImage(const TempFolder& folder)
{
    tooltest::WriteText(folder / "g.points", "mapX,mapY,sourceX,sourceY,enable\n"
                                             "500000,7000000,0,0,1\n500040,7000000,40,0,1\n"
                                             "500000,6999970,0,-30,1\n500040,6999970,40,-30,1\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.points", "-o", folder / "m.pwm"}).exitCode, 0);
    std::string out;
    ASSERT_EQ(RunApp("gdal_create -q -of GTiff -outsize 40 30 -bands 1 -burn 9 '" + folder / "in.tif" + "'", &out), 0)
        << out;
}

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

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(WarpSignalsAndFifosRun, SignalsRemoveTheDriversSideFilesWithTheRaster)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempFolder folder;
        PrepareModelAndImage(folder);
        std::vector<std::string> seen;
        tooltest::RunControl control;
        control.whileRunning = [&](pid_t child) {
            // The header appears when the driver creates the raster; the warp then runs for a while.
            for (int poll = 0; poll < 600000; ++poll) {
                seen = Leftovers(folder);
                if (seen.size() == 2u) {
                    break;
                }
                usleep(100);
            }
            // Stopped, the warp holds its temporary files still while the test looks at them.
            kill(child, SIGSTOP);
            seen = Leftovers(folder);
            kill(child, signal);
            kill(child, SIGCONT);
        };
        RunResult run = RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", folder / "w.bil", "-of",
                                 "ENVI", "-ts", "6000", "6000", "--et", "0", "--threads", "1"},
                                "", control);
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
        ASSERT_EQ(seen.size(), 2u) << "signal " << signal;
        EXPECT_TRUE(EndsWith(seen[0], ".hdr")) << seen[0];
        EXPECT_TRUE(EndsWith(seen[1], ".tmp")) << seen[1];
        EXPECT_EQ(Leftovers(folder), std::vector<std::string>{}) << "signal " << signal;
        EXPECT_FALSE(tooltest::Exists(folder / "w.bil"));
        EXPECT_FALSE(tooltest::Exists(folder / "w.hdr"));
    }
}

TEST(WarpSignalsAndFifosRun, AFifoOutputWithoutAReaderIsAnErrorAtOnce)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    const std::string fifo = folder / "out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::vector<std::vector<std::string>> runs = {
        {"export-geojson", folder / "m.pwm", "-o", fifo},
        {"invert", folder / "m.pwm", "-o", fifo},
        {"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", fifo, "-of", "GTiff"},
    };
    for (const std::vector<std::string>& args : runs) {
        RunResult run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_EQ(run.err, "pwxform: " + fifo + ": cannot write (a FIFO with no reader)\n") << args[0];
    }
    // A world file that is a FIFO nobody reads: nothing is placed, nothing is left.
    const std::string world = folder / "out.pgw";
    ASSERT_EQ(mkfifo(world.c_str(), 0644), 0);
    RunResult run = RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", folder / "out.png"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "pwxform: " + world + ": cannot write (a FIFO with no reader)\n");
    EXPECT_FALSE(tooltest::Exists(folder / "out.png"));
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
}

TEST(WarpSignalsAndFifosRun, InputsWhoseCompanionsAreFifosAreRefusedBeforeGdalOpensThem)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    std::string out;
    ASSERT_EQ(RunApp("gdal_translate -q -gcp 0 0 500000 7000000 -gcp 40 0 500040 7000000 -gcp 0 30 500000 6999970 "
                     "-gcp 40 30 500040 6999970 '" +
                         folder / "in.tif" + "' '" + folder / "gcp.tif" + "'",
                     &out),
              0)
        << out;
    // Each would hold GDAL in its open for ever; each is one a GDAL driver probes for.
    const std::vector<std::string> companions = {".tif.aux.xml", ".tif.msk", ".tif.ovr", ".aux",
                                                 ".tfw",         ".wld",     ".TFW",     "_rpc.txt"};
    for (const std::string& suffix : companions) {
        for (const std::string& input : {std::string("in"), std::string("gcp")}) {
            const std::string companion = folder / input + suffix;
            ASSERT_EQ(mkfifo(companion.c_str(), 0644), 0);
            const std::string raster = folder / input + ".tif";
            RunResult run = input == "in" ? RunTool({"warp", "-q", "-m", folder / "m.pwm", raster, folder / "o.tif"})
                                          : RunTool({"fit", raster, "-o", folder / "o.pwm"});
            EXPECT_EQ(run.exitCode, 1) << companion;
            EXPECT_EQ(run.err, "pwxform: " + raster + ": not opened, as GDAL would also read " + companion +
                                   ", which is not a regular file (a FIFO)\n");
            unlink(companion.c_str());
        }
    }
    EXPECT_FALSE(tooltest::Exists(folder / "o.tif"));
    EXPECT_FALSE(tooltest::Exists(folder / "o.pwm"));
    // A regular companion is what GDAL reads, as before.
    ASSERT_EQ(RunApp("cp '" + folder / "in.tif" + "' '" + folder / "in.tif.ovr" + "'"), 0);
    EXPECT_EQ(RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "in.tif", folder / "o.tif"}).exitCode, 0);
}

} // namespace
