// The kit installs no signal handler: a host's own SIGINT handling survives any number of
// writes. It keeps its live temporary files where a program's own handler can remove them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>

#include "piecewise/kit/AtomicFile.h"
#include "support/TestFiles.h"

namespace {

std::vector<std::string> Temporaries(const pwtest::TempFolder& folder)
{
    std::vector<std::string> found;
    for (const std::string& name : folder.Names()) {
        if (name.find(".pwxform-") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

TEST(KitAtomicFileSignals, WritingInstallsNoHandler)
{
    pwtest::TempFolder folder;
    piecewise::kit::WriteFileAtomically(folder / "a.txt", "one");
    {
        piecewise::kit::AtomicFile unplaced(folder / "b.txt");
        unplaced.Write("two");
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << signal;
    }
    EXPECT_EQ(pwtest::ReadText(folder / "a.txt"), "one");
    EXPECT_FALSE(pwtest::Exists(folder / "b.txt"));
}

TEST(KitAtomicFileSignals, RemovingLiveTemporariesTakesOnlyTheUnplaced)
{
    pwtest::TempFolder folder;
    piecewise::kit::AtomicFile placed(folder / "placed.txt");
    placed.Write("kept");
    placed.Commit();
    std::vector<std::unique_ptr<piecewise::kit::AtomicFile>> live;
    for (const char* name : {"x.txt", "y.txt", "z.txt"}) {
        live.push_back(std::make_unique<piecewise::kit::AtomicFile>(folder / name));
        live.back()->Write("pending");
    }
    EXPECT_EQ(Temporaries(folder).size(), 3u);
    piecewise::kit::RemoveLiveTemporaryFiles();
    EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
    EXPECT_EQ(pwtest::ReadText(folder / "placed.txt"), "kept");
    // The writers go on as if nothing happened: their own clean-up finds nothing left to remove.
    live.clear();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"placed.txt"});
}

} // namespace
