#include "raster/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <malloc.h>

#include <sys/resource.h>
#include <unistd.h>

namespace piecewise::kit {

namespace {

uint64_t SystemAvailable()
{
    if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kilobytes = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, info) != nullptr) {
            found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
        }
        std::fclose(info);
        if (found) {
            return uint64_t{kilobytes} * 1024;
        }
    }
    long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : UINT64_MAX;
}

// What the limit leaves after what is in use now (field `field` of /proc/self/statm, in pages).
uint64_t LimitLeft(int resource, int field)
{
    struct rlimit limit {};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return UINT64_MAX;
    }
    unsigned long long fields[7] = {0};
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        int got = std::fscanf(statm, "%llu %llu %llu %llu %llu %llu %llu", &fields[0], &fields[1], &fields[2],
                              &fields[3], &fields[4], &fields[5], &fields[6]);
        std::fclose(statm);
        if (got != 7) {
            fields[field] = 0;
        }
    }
    uint64_t used = uint64_t{fields[field]} * uint64_t(sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

} // namespace

uint64_t AvailableMemory()
{
    return std::min({SystemAvailable(), LimitLeft(RLIMIT_AS, 0), LimitLeft(RLIMIT_DATA, 5)});
}

uint64_t SystemMemoryAvailable()
{
    return SystemAvailable();
}

uint64_t DataLimitLeft()
{
    return LimitLeft(RLIMIT_DATA, 5);
}

uint64_t AddressSpaceLeft()
{
    return LimitLeft(RLIMIT_AS, 0);
}

uint64_t ThreadAddressSpace()
{
    // New threads get the soft stack limit as their stack, or 8 MB when there is none.
    uint64_t stack = uint64_t{8} << 20;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        stack = limit.rlim_cur;
    }
    // glibc reserves each thread arena at twice its largest mmap threshold (64 MB on 64-bit).
    const uint64_t arena = 2 * 4 * 1024 * 1024 * uint64_t{sizeof(long)};
    return stack + arena;
}

uint64_t HeapInUse()
{
    // A sanitizer's allocator replaces glibc's, whose arenas mallinfo2 then walks uninitialised
    // (and crashes on when threads ask at once): the caller's lower bound stands in.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

std::string Megabytes(uint64_t bytes)
{
    return std::to_string(bytes / (1024 * 1024) + (bytes % (1024 * 1024) != 0 ? 1 : 0)) + " MB";
}

} // namespace piecewise::kit
