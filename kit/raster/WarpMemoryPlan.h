// How many threads a warp can run on within the memory and the address space it has, counted
// before the first pixel as GDAL's warper, its block cache, the output driver and the threads
// really take them.
#ifndef PIECEWISE_KIT_WARPMEMORYPLAN_H
#define PIECEWISE_KIT_WARPMEMORYPLAN_H

#include <cstdint>
#include <string>
#include <vector>

namespace piecewise::kit {

// What the warp is asked to hold.
struct WarpMemoryNeeds {
    uint64_t workingMemory = 0;     // the warper's chunk limit
    uint64_t blockCache = 0;        // GDAL's block cache limit, as GDAL applies it
    uint64_t modelCopy = 0;         // one thread's own transformer state (the models are shared)
    uint64_t threadSpace = 0;       // what a new thread reserves: its stack and its malloc arena
    int64_t compressionThreads = 0; // the output driver's own workers (GTiff's NUM_THREADS), or 0
    uint64_t compressionBuffer = 0; // what each of those workers holds for one block
};

// What the process has left.
struct MemoryRoom {
    uint64_t memory = UINT64_MAX;       // the system's available memory, and what the data limit leaves
    uint64_t addressSpace = UINT64_MAX; // what the address-space limit leaves
};

struct WarpThreadPlan {
    int32_t threads = 1;
    std::string note; // why fewer threads than cores were chosen, or empty
};

// What this process has left now.
MemoryRoom MemoryRoomNow();

// The memory the warp commits and the address space it reserves on `threads` threads.
uint64_t WarpMemory(const WarpMemoryNeeds& needs, int64_t threads);
uint64_t WarpAddressSpace(const WarpMemoryNeeds& needs, int64_t threads);

// `requested` threads (0: one per core) when they fit; without a request, as many as fit.
// Throws Error, naming the amount needed, when a requested count or a single thread does not fit.
WarpThreadPlan PlanWarpThreads(const WarpMemoryNeeds& needs, int32_t requested, int64_t cores, const MemoryRoom& room);

// The output driver's own compression workers, from the creation options (NUM_THREADS).
int64_t CompressionThreads(const std::string& driver, const std::vector<std::string>& creationOptions, int64_t cores);

// What one compression worker holds for a block of an output whose rows take `rowBytes`: a
// strip or tile of at most 256 rows, uncompressed and compressed.
uint64_t CompressionBlockBytes(uint64_t rowBytes);

} // namespace piecewise::kit

#endif
