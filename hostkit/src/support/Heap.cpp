// The counted heap. Every block is registered, so that a release can tell a live block of the
// right kind from anything else and refuse the latter instead of corrupting memory.
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "support/Registry.h"
#include "support/Support.h"

namespace hk {
namespace {

std::atomic<int64_t> g_live[JTST_RESOURCE_KINDS];

// Sharded so that threads allocating at once rarely meet on one lock.
constexpr std::size_t kShards = 16;

struct Shard {
    std::mutex lock;
    BlockTable blocks;
};

Shard& ShardOf(const void* block)
{
    // Never destroyed: blocks may still be released by other objects' destructors at exit.
    static Shard* const shards = new Shard[kShards];
    auto bits = reinterpret_cast<std::uintptr_t>(block);
    // Bits of the address above the allocator's alignment, mixed, pick the shard.
    return shards[((bits >> 4) ^ (bits >> 12)) % kShards];
}

} // namespace

void CountUp(Jtst_Resource kind) { g_live[kind].fetch_add(1, std::memory_order_relaxed); }
void CountDown(Jtst_Resource kind) { g_live[kind].fetch_sub(1, std::memory_order_relaxed); }
void CountMisuse() { g_live[JTST_MISUSES].fetch_add(1, std::memory_order_relaxed); }

void* Allocate(std::size_t count, std::size_t size, Jtst_Resource kind)
{
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    std::size_t bytes = count * size;
    // A minimal block for 0 bytes keeps every result distinct and non-null.
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) {
        return nullptr;
    }
    Shard& shard = ShardOf(block);
    bool recorded = false;
    {
        std::lock_guard<std::mutex> guard(shard.lock);
        recorded = shard.blocks.Insert(block, kind);
    }
    if (!recorded) {
        std::free(block);
        return nullptr;
    }
    CountUp(kind);
    return block;
}

bool Release(void* block, Jtst_Resource kind)
{
    if (block == nullptr) {
        return true;
    }
    Shard& shard = ShardOf(block);
    {
        std::lock_guard<std::mutex> guard(shard.lock);
        if (!shard.blocks.Erase(block, kind)) {
            CountMisuse();
            return false;
        }
    }
    CountDown(kind);
    std::free(block);
    return true;
}

bool IsLiveBlock(const void* block, Jtst_Resource kind) { return block != nullptr && BlockKind(block) == kind; }

Jtst_Resource BlockKind(const void* block)
{
    if (block == nullptr) {
        return JTST_RESOURCE_KINDS;
    }
    Shard& shard = ShardOf(block);
    std::lock_guard<std::mutex> guard(shard.lock);
    return shard.blocks.Find(block);
}

} // namespace hk

extern "C" JHK_API int64_t jtst_Live(Jtst_Resource kind)
{
    if (kind < 0 || kind >= JTST_RESOURCE_KINDS) {
        return 0;
    }
    return hk::g_live[kind].load(std::memory_order_relaxed);
}
