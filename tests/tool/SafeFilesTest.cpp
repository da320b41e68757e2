// What the tool's outputs do to what they replace, end to end: devices and FIFOs are written
// through, symbolic links kept, modes kept, the umask honoured, warp's two files placed together,
// temporary files removed on SIGINT, SIGTERM and SIGHUP; and inputs that are not regular files refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestImages.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::RunTool;
using tooltest::TempFolder;

// Runs the real tool on files, links, FIFOs and devices and then inspects the file system, since
// the behaviour under test lies in how outputs are placed and not in their content. Prepare gives
// each test a fresh folder with control points, a fitted model and a small image. ModeOf then
// tells what kind of file stands at a path, and Leftovers finds temporary files by their name.
// Tests that need the tool and a second process to act at the same time pass a whileRunning
// callback, which plays the reader of a FIFO or the sender of a signal.
const char* kScaleModel = "0 0 100 50\n4 0 108 50\n0 3 100 44\n4 3 108 44\n";

// A folder with the control points g.txt, the model m.pwm fitted to them and a 4 x 3 in.png.
void Prepare(const TempFolder& folder)
{
    tooltest::WriteText(folder / "g.txt", kScaleModel);
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    tooltest::Raster image;
    image.width = 4;
    image.height = 3;
    image.channels = 1;
    image.Allocate();
    tooltest::WritePng(image, folder / "in.png");
}

mode_t ModeOf(const std::string& path)
{
    // lstat looks at the link itself where stat would follow it, and the checks for kept links
    // depend on that. A path that cannot be examined gives 0, which fits none of the S_IS tests,
    // so a missing file fails them.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Names in the folder that look like one of the tool's temporary files.
std::vector<std::string> Leftovers(const std::string& folder)
{
    std::vector<std::string> found;
    // The iterator does not descend into subfolders, so a test that writes into one has to ask for
    // it separately.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.find(".pwxform-") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

TEST(SafeFiles, DevicesAreWrittenThroughNotReplaced)
{
    TempFolder folder;
    Prepare(folder);
    tooltest::RunResult null = RunTool({"export-geojson", folder / "m.pwm", "-o", "/dev/null"});
    EXPECT_EQ(null.exitCode, 0) << null.err;
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null"))); // as root, the old writer renamed a regular file over it
    // Looks in /dev itself, because that is where a temporary file made beside the target would be
    // left.
    EXPECT_EQ(Leftovers("/dev"), std::vector<std::string>{});
    // /dev/full opens normally and then fails each write with "No space left on device", which
    // exercises the error path after a successful open.
    tooltest::RunResult full = RunTool({"export-geojson", folder / "m.pwm", "-o", "/dev/full"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "pwxform: /dev/full: cannot write (No space left on device)\n");
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/full")));
    // A link through /proc to the file standard output goes to: that file gets the text.
    tooltest::RunResult stdoutLink = RunTool({"export-geojson", folder / "m.pwm", "-o", "/dev/stdout"});
    EXPECT_EQ(stdoutLink.exitCode, 0) << stdoutLink.err;
    // The reference is the same command without -o, which prints to standard output directly; both
    // ways must give the same text.
    EXPECT_EQ(stdoutLink.out, RunTool({"export-geojson", folder / "m.pwm"}).out);
    EXPECT_TRUE(S_ISLNK(ModeOf("/dev/stdout")));
}

TEST(SafeFiles, AFifoTargetGetsTheBytes)
{
    TempFolder folder;
    Prepare(folder);
    std::string expected = RunTool({"export-geojson", folder / "m.pwm"}).out;
    ASSERT_FALSE(expected.empty());
    std::string fifo = folder / "out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The reader is there before the tool starts: a FIFO without one is an error, not a wait.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string received;
    tooltest::RunControl control;
    control.whileRunning = [&](pid_t) {
        char buffer[4096];
        // Until the tool opens it, the FIFO reads as empty; once bytes came, the end is the tool's close.
        for (int poll = 0; poll < 600000; ++poll) {
            ssize_t n = read(reader, buffer, sizeof buffer);
            if (n > 0) {
                received.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 && !received.empty()) {
                break;
            } else {
                usleep(100);
            }
        }
    };
    tooltest::RunResult run = RunTool({"export-geojson", folder / "m.pwm", "-o", fifo}, "", control);
    close(reader);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>{});
}

TEST(SafeFiles, SymbolicLinksStayAndTheirTargetsAreReplaced)
{
    TempFolder folder;
    Prepare(folder);
    ASSERT_EQ(mkdir((folder / "real").c_str(), 0755), 0);
    tooltest::WriteText(folder / "real/old.geojson", "old");
    // A relative link target is resolved from the folder that holds the link, so chain.geojson
    // leads to link.geojson and from there to real/old.geojson.
    ASSERT_EQ(symlink("real/old.geojson", (folder / "link.geojson").c_str()), 0);
    ASSERT_EQ(symlink("link.geojson", (folder / "chain.geojson").c_str()), 0);
    // The target does not exist yet: writing through this link has to create real/new.pwm, not put
    // a file in place of the link.
    ASSERT_EQ(symlink("real/new.pwm", (folder / "dangling.pwm").c_str()), 0);
    std::string expected = RunTool({"export-geojson", folder / "m.pwm"}).out;

    tooltest::RunResult viaChain = RunTool({"export-geojson", folder / "m.pwm", "-o", folder / "chain.geojson"});
    EXPECT_EQ(viaChain.exitCode, 0) << viaChain.err;
    EXPECT_TRUE(S_ISLNK(ModeOf(folder / "chain.geojson")));
    EXPECT_TRUE(S_ISLNK(ModeOf(folder / "link.geojson")));
    EXPECT_EQ(tooltest::ReadText(folder / "real/old.geojson"), expected);

    tooltest::RunResult viaDangling = RunTool({"invert", folder / "m.pwm", "-o", folder / "dangling.pwm"});
    EXPECT_EQ(viaDangling.exitCode, 0) << viaDangling.err;
    EXPECT_TRUE(S_ISLNK(ModeOf(folder / "dangling.pwm")));
    EXPECT_TRUE(S_ISREG(ModeOf(folder / "real/new.pwm")));
    EXPECT_EQ(RunTool({"info", folder / "dangling.pwm"}).exitCode, 0);
    // Both folders are searched, since a temporary file could have been made beside the link or
    // beside the file it leads to.
    EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>{});
    EXPECT_EQ(Leftovers(folder / "real"), std::vector<std::string>{});
}

TEST(SafeFiles, ExistingModesAreKeptAndNewFilesFollowTheUmask)
{
    TempFolder folder;
    Prepare(folder);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> outputs;
    };
    // Each command runs twice on the same outputs, first creating and then replacing them. warp is
    // listed with two outputs because it writes the world file as well.
    const Case cases[] = {
        {{"fit", folder / "g.txt", "-o", folder / "out.pwm"}, {folder / "out.pwm"}},
        {{"export-geojson", folder / "m.pwm", "-o", folder / "out.geojson"}, {folder / "out.geojson"}},
        {{"warp", "-q", "-m", folder / "m.pwm", folder / "in.png", folder / "out.png"},
         {folder / "out.png", folder / "out.pgw"}},
    };
    // The umask is inherited by the tool's process. With 027 a file requested as 0666 comes out as
    // 0640.
    mode_t previous = umask(027);
    for (const Case& c : cases) {
        tooltest::RunResult fresh = RunTool(c.args);
        EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
        for (const std::string& output : c.outputs) {
            // The mask 07777 removes the file type bits, leaving the permissions for the
            // comparison.
            EXPECT_EQ(ModeOf(output) & 07777, 0640u) << output;
            // 0600 differs from the 0640 a new file would get, so the second run shows whether the
            // mode was carried over or made afresh.
            ASSERT_EQ(chmod(output.c_str(), 0600), 0);
        }
        tooltest::RunResult again = RunTool(c.args);
        EXPECT_EQ(again.exitCode, 0) << again.err;
        for (const std::string& output : c.outputs) {
            EXPECT_EQ(ModeOf(output) & 07777, 0600u) << output;
        }
    }
    // The umask belongs to the whole test process, so it is put back for the tests that follow.
    umask(previous);
    EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>{});
}

TEST(SafeFiles, WarpPlacesItsImageOnlyWithItsWorldFile)
{
    TempFolder folder;
    Prepare(folder);
    tooltest::WriteText(folder / "out.png", "the old image");
    // A folder at the world file's path makes that half of the output impossible, and the old
    // image must then survive although the new one could have been written.
    ASSERT_EQ(mkdir((folder / "out.pgw").c_str(), 0755), 0);
    tooltest::RunResult run = RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "in.png", folder / "out.png"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "pwxform: " + folder / "out.pgw" + ": is a folder\n");
    EXPECT_EQ(tooltest::ReadText(folder / "out.png"), "the old image");
    EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>{});
}

TEST(SafeFiles, SignalsRemoveTheTemporaryFiles)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempFolder folder;
        Prepare(folder);
        std::vector<std::string> seen;
        pid_t started = 0;
        tooltest::RunControl control;
        control.whileRunning = [&](pid_t child) {
            started = child;
            // The image, its world file and the warp's scratch raster, while the warp runs.
            for (int poll = 0; poll < 600000 && seen.size() < 3; ++poll) {
                seen = Leftovers(folder.Path());
                if (seen.size() < 3) {
                    usleep(100);
                }
            }
            // Stopped, the warp holds them still while the test looks.
            kill(child, SIGSTOP);
            seen = Leftovers(folder.Path());
            kill(child, signal);
            kill(child, SIGCONT);
        };
        tooltest::RunResult run = RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "in.png", folder / "out.png",
                                           "-ts", "6000", "6000", "--et", "0", "--threads", "1"},
                                          "", control);
        EXPECT_EQ(run.exitCode, 128 + signal);
        ASSERT_EQ(seen.size(), 3u) << "signal " << signal;
        // The names say whose files they are, for those that kill -9 leaves behind.
        for (const std::string& name : seen) {
            EXPECT_NE(name.find(".pwxform-" + std::to_string(started) + "-"), std::string::npos) << name;
        }
        EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>{}) << "signal " << signal;
        EXPECT_FALSE(tooltest::Exists(folder / "out.png"));
        EXPECT_FALSE(tooltest::Exists(folder / "out.pgw"));
    }
}

TEST(SafeFiles, InputsThatAreNotRegularFilesAreRefused)
{
    TempFolder folder;
    Prepare(folder);
    std::string fifo = folder / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Each would block in its open, waiting for a writer, if it opened the FIFO.
    const std::vector<std::vector<std::string>> runs = {
        {"info", fifo},
        {"transform", "-m", fifo},
        {"fit", fifo, "-o", folder / "out.pwm"},
        {"import-tin", fifo, "-o", folder / "out.pwm"},
        {"warp", "-m", folder / "m.pwm", fifo, folder / "out.png"},
    };
    for (const std::vector<std::string>& args : runs) {
        tooltest::RunResult run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        // The same wording is required from all five commands, whichever kind of input they were
        // about to read.
        EXPECT_EQ(run.err, "pwxform: " + fifo + ": not a regular file (a FIFO)\n") << args[0];
    }
    // /dev/zero does not block but never ends, so a tool that read it to the end would not finish.
    tooltest::RunResult device = RunTool({"info", "/dev/zero"});
    EXPECT_EQ(device.exitCode, 1);
    EXPECT_EQ(device.err, "pwxform: /dev/zero: not a regular file (a character device)\n");
    EXPECT_FALSE(tooltest::Exists(folder / "out.pwm"));
    EXPECT_FALSE(tooltest::Exists(folder / "out.png"));
}

} // namespace
