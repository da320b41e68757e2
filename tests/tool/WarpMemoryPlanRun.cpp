// warp's thread plan: the threads chosen from what the warper, the block cache, the compression
// workers and each thread's stack, arena and model copy take, and warps under address-space
// limits that either run on the threads that fit or are refused before the first pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "piecewise/kit/Error.h"
#include "raster/WarpMemoryPlan.h"
#include "ToolTestSupport.h"

// An address-space limit cannot be set under the address sanitizer, which maps terabytes of
// shadow memory; the runs that need one are for the other builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PW_CAN_LIMIT_ADDRESS_SPACE 0
#else
#define PW_CAN_LIMIT_ADDRESS_SPACE 1
#endif

namespace {

using piecewise::kit::MemoryRoom;
using piecewise::kit::PlanWarpThreads;
using piecewise::kit::WarpAddressSpace;
using piecewise::kit::WarpMemoryNeeds;
using piecewise::kit::WarpThreadPlan;
using tooltest::RunTool;
using tooltest::TempFolder;

constexpr uint64_t kMegabyte = uint64_t{1} << 20;

WarpMemoryNeeds Needs(int64_t compressionThreads = 0)
{
    WarpMemoryNeeds needs;
    needs.workingMemory = 64 * kMegabyte;
    needs.blockCache = 35 * kMegabyte;
    needs.modelCopy = kMegabyte;
    needs.threadSpace = 72 * kMegabyte;
    needs.compressionThreads = compressionThreads;
    needs.compressionBuffer = 4 * kMegabyte;
    return needs;
}

TEST(WarpMemoryPlan, EachThreadAndWorkerAddsItsStackArenaAndBuffers)
{
    // A single thread warps on the thread that overlaps input and output; more run beside it.
    const WarpMemoryNeeds plain = Needs();
    EXPECT_EQ(WarpAddressSpace(plain, 2) - WarpAddressSpace(plain, 1), 2 * 73 * kMegabyte);
    EXPECT_EQ(WarpAddressSpace(plain, 9) - WarpAddressSpace(plain, 8), 73 * kMegabyte);
    // The working memory counts twice (two chunks in flight) and so does the block cache.
    WarpMemoryNeeds more = plain;
    more.workingMemory += 10 * kMegabyte;
    more.blockCache += 10 * kMegabyte;
    EXPECT_EQ(WarpAddressSpace(more, 4) - WarpAddressSpace(plain, 4), 40 * kMegabyte);
    // Each compression worker: a thread, and a block uncompressed and compressed.
    EXPECT_EQ(WarpAddressSpace(Needs(3), 4) - WarpAddressSpace(plain, 4), 3 * (72 + 8) * kMegabyte);
}

TEST(WarpMemoryPlan, ThreadsAreChosenOrRefusedByWhatFits)
{
    const WarpMemoryNeeds plain = Needs();
    const uint64_t two = WarpAddressSpace(plain, 2);
    struct Case {
        const char* name;
        WarpMemoryNeeds needs;
        int32_t requested;
        MemoryRoom room;
        int32_t threads;     // chosen, or 0 when refused
        std::string message; // the note, or the start of the refusal
    };
    const Case cases[] = {
        {"no limit: one per core", plain, 0, MemoryRoom{}, 15, ""},
        {"no limit: as asked", plain, 40, MemoryRoom{}, 40, ""},
        {"room for two: two of the cores", plain, 0, MemoryRoom{UINT64_MAX, two + kMegabyte}, 2,
         "warp runs on 2 threads of 15: warp on 15 threads needs 1462 MB of address space (working memory 64 MB, "
         "block cache 35 MB, 16 threads at 73 MB each); the address-space limit leaves 514 MB"},
        {"room for two: asked for two", plain, 2, MemoryRoom{UINT64_MAX, two}, 2, ""},
        {"room for two: asked for eight", plain, 8, MemoryRoom{UINT64_MAX, two}, 0,
         "warp on 8 threads needs 951 MB of address space (working memory 64 MB, block cache 35 MB, "
         "9 threads at 73 MB each); the address-space limit leaves 513 MB, room for 2 threads"},
        {"compression workers take room", Needs(4), 0, MemoryRoom{UINT64_MAX, two + kMegabyte}, 0,
         "warp needs 687 MB of address space on 1 thread (working memory 64 MB, block cache 35 MB, 1 thread at 73 MB "
         "each, 4 compression workers at 80 MB each); the address-space limit leaves 514 MB"},
        {"not one thread fits", plain, 0, MemoryRoom{UINT64_MAX, 300 * kMegabyte}, 0,
         "warp needs 367 MB of address space on 1 thread (working memory 64 MB, block cache 35 MB, 1 thread at 73 MB "
         "each); the address-space limit leaves 300 MB"},
        {"memory for three threads", plain, 0,
         MemoryRoom{2 * 64 * kMegabyte + 35 * kMegabyte + 4 * kMegabyte, UINT64_MAX}, 3,
         "warp runs on 3 threads of 15: warp on 15 threads needs 179 MB of memory (working memory 64 MB, block cache "
         "35 MB, 16 threads at 73 MB each); 167 MB of memory available"},
        {"memory for no thread", plain, 0, MemoryRoom{100 * kMegabyte, UINT64_MAX}, 0,
         "warp needs 164 MB of memory (working memory 64 MB, block cache 35 MB, 1 thread at 73 MB each); 100 MB "
         "available"},
    };
    for (const Case& c : cases) {
        WarpThreadPlan plan;
        std::string refusal;
        try {
            plan = PlanWarpThreads(c.needs, c.requested, 15, c.room);
        } catch (const piecewise::kit::Error& e) {
            refusal = e.what();
        }
        if (c.threads == 0) {
            EXPECT_EQ(refusal, c.message) << c.name;
        } else {
            EXPECT_EQ(refusal, "") << c.name;
            EXPECT_EQ(plan.threads, c.threads) << c.name;
            EXPECT_EQ(plan.note, c.message) << c.name;
        }
    }
}

TEST(WarpMemoryPlan, CompressionWorkersComeFromTheCreationOptions)
{
    using piecewise::kit::CompressionThreads;
    EXPECT_EQ(CompressionThreads("GTiff", {"COMPRESS=DEFLATE"}, 8), 0);
    EXPECT_EQ(CompressionThreads("GTiff", {"COMPRESS=DEFLATE", "num_threads=4"}, 8), 4);
    EXPECT_EQ(CompressionThreads("GTiff", {"NUM_THREADS=ALL_CPUS"}, 8), 8);
    EXPECT_EQ(CompressionThreads("GTiff", {"NUM_THREADS=1"}, 8), 0);
    EXPECT_EQ(CompressionThreads("PNG", {"NUM_THREADS=4"}, 8), 0);
}

// A 20000 x 20000 RGB input that costs nothing to make: a VRT stretching a 100 x 100 file. Warped
// to 4000 x 4000 the warper's chunks are full; without the plan the cores' threads failed
// mid-warp at 700 MB ("cannot allocate 37725303 bytes").
void PrepareLargeInput(const TempFolder& folder)
{
    ASSERT_EQ(tooltest::RunApp("gdal_create -q -outsize 100 100 -bands 3 -ot Byte -burn 100 " + folder / "tiny.tif"),
              0);
    std::string vrt = "<VRTDataset rasterXSize=\"20000\" rasterYSize=\"20000\">\n";
    for (int band = 1; band <= 3; ++band) {
        vrt += "<VRTRasterBand dataType=\"Byte\" band=\"" + std::to_string(band) +
               "\"><SimpleSource><SourceFilename relativeToVRT=\"1\">tiny.tif</SourceFilename><SourceBand>" +
               std::to_string(band) +
               "</SourceBand><SrcRect xOff=\"0\" yOff=\"0\" xSize=\"100\" ySize=\"100\"/>"
               "<DstRect xOff=\"0\" yOff=\"0\" xSize=\"20000\" ySize=\"20000\"/></SimpleSource></VRTRasterBand>\n";
    }
    tooltest::WriteText(folder / "large.vrt", vrt + "</VRTDataset>\n");
    tooltest::WriteText(folder / "g.txt", "0 0 100 50\n4 0 108 50\n0 3 100 44\n4 3 108 44\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
}

TEST(WarpMemoryPlan, UnderAnAddressSpaceLimitAWarpRunsOnTheThreadsThatFitOrIsRefusedFirst)
{
    if (!PW_CAN_LIMIT_ADDRESS_SPACE) {
        GTEST_SKIP() << "needs an address-space limit";
    }
    TempFolder folder;
    PrepareLargeInput(folder);
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    struct Case {
        uint64_t limitMegabytes;
        std::vector<std::string> options;
        std::string refusal; // the start of the error, or empty for a warp that succeeds
    };
    const Case cases[] = {
        {700, {}, ""},
        {700, {"-co", "COMPRESS=DEFLATE"}, ""},
        {1536, {}, ""},
        {1536, {"-co", "COMPRESS=DEFLATE"}, ""},
        {700, {"--threads", "8"}, "pwxform: warp on 8 threads needs "},
        {700, {"-co", "COMPRESS=DEFLATE", "-co", "NUM_THREADS=16"}, "pwxform: warp needs "},
        {300, {}, "pwxform: warp needs "},
    };
    for (const Case& c : cases) {
        const std::string label =
            std::to_string(c.limitMegabytes) + " MB" + (c.options.empty() ? "" : " " + c.options.back());
        std::vector<std::string> args = {
            "warp", "-q", "-m", folder / "m.pwm", folder / "large.vrt", folder / "out.tif", "-ts", "4000", "4000"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        tooltest::RunControl control;
        control.addressSpaceBytes = c.limitMegabytes * kMegabyte;
        tooltest::RunResult run = RunTool(args, "", control);
        if (!c.refusal.empty()) {
            EXPECT_EQ(run.exitCode, 1) << label;
            EXPECT_EQ(run.err.rfind(c.refusal, 0), 0u) << label << ": " << run.err;
            EXPECT_NE(run.err.find("the address-space limit leaves "), std::string::npos) << label << ": " << run.err;
            EXPECT_EQ(run.out, "") << label;
            // Refused before the output was made: nothing in the folder but the inputs.
            EXPECT_EQ(folder.Names(), (std::vector<std::string>{"g.txt", "large.vrt", "m.pwm", "tiny.tif"})) << label;
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << label << ": " << run.err;
        EXPECT_EQ(run.out, "4000x4000, 3 bands Byte, written to " + folder / "out.tif" + " (GTiff)\n") << label;
        if (run.err.empty()) {
            // Every core's thread fits only where there are few cores.
            EXPECT_LE(cores, c.limitMegabytes < 1000 ? 2 : 12) << label;
        } else {
            // "pwxform: note: warp runs on 2 threads of 15: warp on 15 threads needs ..."
            long long chosen = 0, of = 0;
            const size_t at = run.err.find(" of ");
            ASSERT_EQ(std::sscanf(run.err.c_str(), "pwxform: note: warp runs on %lld", &chosen), 1) << run.err;
            ASSERT_NE(at, std::string::npos) << run.err;
            ASSERT_EQ(std::sscanf(run.err.c_str() + at, " of %lld:", &of), 1) << run.err;
            EXPECT_LT(chosen, cores) << label;
            EXPECT_EQ(of, cores) << label;
            EXPECT_NE(run.err.find(" of address space ("), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("; the address-space limit leaves "), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
        tooltest::RunResult info;
        EXPECT_EQ(tooltest::RunApp("gdalinfo -checksum " + folder / "out.tif" + " | grep -c Checksum=", &info.out), 0);
        EXPECT_EQ(info.out, "3\n") << label;
        std::remove((folder / "out.tif").c_str());
    }
}

} // namespace
