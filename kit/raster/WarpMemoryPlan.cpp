#include "raster/WarpMemoryPlan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "piecewise/kit/Error.h"
#include "raster/Memory.h"

namespace piecewise::kit {

namespace {

constexpr uint64_t kMegabyte = uint64_t{1} << 20;

// Measured peaks (VmPeak over 20000 x 20000 warps, 1 to 15 threads, -wm 16 to 512 MB, block
// caches of 10 to 400 MB, plain and DEFLATE output) exceed what was there before the warp by up
// to this much beyond the terms below: the second chunk's buffers, GDAL's and libtiff's own state.
constexpr uint64_t kWarperOverhead = 96 * kMegabyte;

// The warper keeps two chunks in flight (one warped while the other is read and written), and
// the allocator rounds each chunk's buffers up into fresh heaps: address space grows by about
// twice the working memory. The block cache counts block data only; with allocator overhead and
// fragmentation its blocks take up to twice its limit.
constexpr uint64_t kChunksInFlight = 2;
constexpr uint64_t kCacheOverheadFactor = 2;

// GDAL's threaded kernel runs its workers beside the one thread that overlaps input and output
// with the warping; a single thread warps on that thread alone.
int64_t ThreadsMade(int64_t threads)
{
    return threads > 1 ? threads + 1 : 1;
}

std::string Threads(int64_t count)
{
    return std::to_string(count) + (count == 1 ? " thread" : " threads");
}

std::string Breakdown(const WarpMemoryNeeds& needs, int64_t threads)
{
    std::string text = "working memory " + Megabytes(needs.workingMemory) + ", block cache " +
                       Megabytes(needs.blockCache) + ", " + Threads(ThreadsMade(threads)) + " at " +
                       Megabytes(needs.threadSpace + needs.modelCopy) + " each";
    if (needs.compressionThreads > 0) {
        text += ", " + std::to_string(needs.compressionThreads) + " compression workers at " +
                Megabytes(needs.threadSpace + 2 * needs.compressionBuffer) + " each";
    }
    return text;
}

// The most threads whose address space fits in `room`, or 0 when not even one does.
int64_t MostThatFit(const WarpMemoryNeeds& needs, int64_t most, const MemoryRoom& room)
{
    int64_t fit = 0;
    for (int64_t count = 1; count <= most; ++count) {
        if (WarpAddressSpace(needs, count) > room.addressSpace || WarpMemory(needs, count) > room.memory) {
            break;
        }
        fit = count;
    }
    return fit;
}

} // namespace

MemoryRoom MemoryRoomNow()
{
    MemoryRoom room;
    room.memory = std::min(SystemMemoryAvailable(), DataLimitLeft());
    // The data limit counts what is written to, not the arenas' reservations: it goes with memory.
    room.addressSpace = AddressSpaceLeft();
    return room;
}

uint64_t WarpMemory(const WarpMemoryNeeds& needs, int64_t threads)
{
    return kChunksInFlight * needs.workingMemory + needs.blockCache +
           static_cast<uint64_t>(ThreadsMade(threads)) * needs.modelCopy +
           static_cast<uint64_t>(needs.compressionThreads) * 2 * needs.compressionBuffer;
}

uint64_t WarpAddressSpace(const WarpMemoryNeeds& needs, int64_t threads)
{
    return kWarperOverhead + kChunksInFlight * needs.workingMemory + kCacheOverheadFactor * needs.blockCache +
           static_cast<uint64_t>(ThreadsMade(threads)) * (needs.threadSpace + needs.modelCopy) +
           static_cast<uint64_t>(needs.compressionThreads) * (needs.threadSpace + 2 * needs.compressionBuffer);
}

WarpThreadPlan PlanWarpThreads(const WarpMemoryNeeds& needs, int32_t requested, int64_t cores, const MemoryRoom& room)
{
    cores = std::max<int64_t>(cores, 1);
    const int64_t wanted = requested > 0 ? requested : cores;
    if (WarpMemory(needs, 1) > room.memory) {
        throw Error("warp needs " + Megabytes(WarpMemory(needs, 1)) + " of memory (" + Breakdown(needs, 1) + "); " +
                    Megabytes(room.memory) + " available");
    }
    const int64_t fit = MostThatFit(needs, wanted, room);
    if (fit == 0) {
        throw Error("warp needs " + Megabytes(WarpAddressSpace(needs, 1)) + " of address space on 1 thread (" +
                    Breakdown(needs, 1) + "); the address-space limit leaves " + Megabytes(room.addressSpace));
    }
    WarpThreadPlan plan;
    plan.threads = static_cast<int32_t>(fit);
    if (fit == wanted) {
        return plan;
    }
    const bool memoryBound = WarpMemory(needs, fit + 1) > room.memory;
    const std::string limit = memoryBound ? Megabytes(room.memory) + " of memory available"
                                          : "the address-space limit leaves " + Megabytes(room.addressSpace);
    const uint64_t neededThere = memoryBound ? WarpMemory(needs, wanted) : WarpAddressSpace(needs, wanted);
    const std::string asked = "warp on " + Threads(wanted) + " needs " + Megabytes(neededThere) +
                              (memoryBound ? " of memory (" : " of address space (") + Breakdown(needs, wanted) +
                              "); " + limit;
    if (requested > 0) {
        // The option's name is the caller's to give: the message names only the count.
        throw Error(asked + ", room for " + Threads(fit));
    }
    plan.note = "warp runs on " + Threads(fit) + " of " + std::to_string(cores) + ": " + asked;
    return plan;
}

int64_t CompressionThreads(const std::string& driver, const std::vector<std::string>& creationOptions, int64_t cores)
{
    if (driver != "GTiff" && driver != "COG") {
        return 0;
    }
    int64_t threads = 0;
    for (const std::string& option : creationOptions) {
        std::string name = option.substr(0, option.find('='));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        if (name != "NUM_THREADS" || option.size() <= name.size()) {
            continue;
        }
        std::string value = option.substr(name.size() + 1);
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::toupper(c); });
        threads = value == "ALL_CPUS" ? cores : std::max<int64_t>(0, std::atoll(value.c_str()));
    }
    return threads > 1 ? threads : 0;
}

uint64_t CompressionBlockBytes(uint64_t rowBytes)
{
    return std::max<uint64_t>(rowBytes, 256 * 4) * 256;
}

} // namespace piecewise::kit
