// What storing an object does to what its path names: a symbolic link stays and its target is
// replaced, a device or FIFO is written through, an existing file keeps its mode and a new one
// gets the umask's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/jmif.h"
#include "hostkit/jmsc.h"
#include "JmifSamples.h"
#include "support/HostFixture.h"
#include "support/Reports.h"

namespace {

namespace fs = std::filesystem;
using pwtest::OwnedReport;
using Bytes = std::vector<unsigned char>;

// Stores one encoded vertex object at paths of different kinds and checks what is then on disk.
// SetUp builds the designs, an empty folder and the vertex, and keeps the vertex's encoding in
// encoded, the bytes that a stored file has to hold. The tests write through Store and look back
// with ReadFile, ModeOf and Entries. TearDown frees the vertex before the designs, because freeing
// needs its design.
class JmifStoreTargets : public pwtest::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(designs.Make(setup.Location())) << pwtest::DescribeChain(setup.Get());
        // The process id and the test name keep tests that run at the same time out of each
        // other's folder.
        folder = fs::temp_directory_path() / ("jmif-targets-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        vertex = jmif_ObjectAllocate(designs.vertex, setup.Location());
        unsigned char* bytes = nullptr;
        size_t size = 0;
        ASSERT_EQ(jmif_ObjectEncode(vertex, designs.vertex, &bytes, &size, setup.Location()), 0);
        encoded.assign(bytes, bytes + size);
        // The encoder's buffer belongs to the caller, so it is freed once its bytes are copied.
        jmsc_HeapFree(bytes);
    }
    void TearDown() override
    {
        jmif_ObjectFree(&vertex, designs.vertex, nullptr);
        designs.Destroy();
        setup.Reset();
        fs::remove_all(folder);
        HostFixture::TearDown();
    }
    int32_t Store(const fs::path& path)
    {
        OwnedReport err;
        int32_t result = jmif_ObjectStore(path.c_str(), vertex, designs.vertex, err.Location());
        // A zero result must come without a report and a nonzero one with a report.
        EXPECT_EQ(result == 0, !err) << pwtest::DescribeChain(err.Get());
        return result;
    }
    static Bytes ReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static mode_t ModeOf(const fs::path& path)
    {
        struct stat info {};
        // lstat describes a link itself, where stat would follow it. A failed call gives 0, which
        // matches no file type.
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
    }
    std::vector<std::string> Entries(const fs::path& where) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted for comparison with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    OwnedReport setup;
    pwtest::ModelDesigns designs;
    fs::path folder;
    unsigned char* vertex = nullptr;
    Bytes encoded;
};

TEST_F(JmifStoreTargets, ALinkStaysAndItsTargetIsReplaced)
{
    fs::create_directories(folder / "real");
    std::ofstream(folder / "real" / "old.pwm") << "old";
    // A relative target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink("real/old.pwm", folder / "link.pwm");
    fs::create_symlink("real/new.pwm", folder / "dangling.pwm");
    ASSERT_EQ(Store(folder / "link.pwm"), 0);
    ASSERT_EQ(Store(folder / "dangling.pwm"), 0);
    EXPECT_TRUE(S_ISLNK(ModeOf(folder / "link.pwm")));
    EXPECT_TRUE(S_ISLNK(ModeOf(folder / "dangling.pwm")));
    EXPECT_EQ(ReadFile(folder / "real" / "old.pwm"), encoded);
    EXPECT_EQ(ReadFile(folder / "real" / "new.pwm"), encoded);
    // The exact listing also fails if storing leaves a temporary file behind.
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"dangling.pwm", "link.pwm", "real"}));
    EXPECT_EQ(Entries(folder / "real"), (std::vector<std::string>{"new.pwm", "old.pwm"}));
}

TEST_F(JmifStoreTargets, DevicesAndFifosAreWrittenThrough)
{
    ASSERT_EQ(Store("/dev/null"), 0);
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
    const fs::path fifo = folder / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Bytes received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader needs its own
    // thread.
    std::thread reader([&] { received = ReadFile(fifo); });
    // An ASSERT here could return before the join, and destroying a joinable thread ends the
    // process.
    EXPECT_EQ(Store(fifo), 0);
    reader.join();
    EXPECT_EQ(received, encoded);
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"out.fifo"});
}

TEST_F(JmifStoreTargets, ModesAreKeptAndNewFilesFollowTheUmask)
{
    // The umask belongs to the whole process, so it is restored right after the store.
    const mode_t previous = ::umask(027);
    EXPECT_EQ(Store(folder / "new.pwm"), 0);
    ::umask(previous);
    // The mask 027 takes 0666 to 0640.
    EXPECT_EQ(ModeOf(folder / "new.pwm") & 07777, 0640u);
    // 0600 differs from what a new file would get, so a replacement that loses the old mode shows
    // up.
    ASSERT_EQ(::chmod((folder / "new.pwm").c_str(), 0600), 0);
    EXPECT_EQ(Store(folder / "new.pwm"), 0);
    EXPECT_EQ(ModeOf(folder / "new.pwm") & 07777, 0600u);
    EXPECT_EQ(ReadFile(folder / "new.pwm"), encoded);
}

} // namespace
