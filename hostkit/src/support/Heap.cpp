// The counted heap. Every block is registered, so that a release can tell a live block of the
// right kind from anything else and refuse the latter instead of corrupting memory.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "support/Support.h"

namespace hk {
namespace {

std::atomic<int64_t> g_live[JTST_RESOURCE_KINDS];

// Sharded so that threads allocating at once rarely meet on one lock.
constexpr std::size_t kShards = 16;

struct Shard {
    std::mutex lock;
    std::unordered_map<const void*, Jtst_Resource> blocks;
};

Shard& ShardOf(const void* block)
{
    static Shard shards[kShards];
    auto bits = reinterpret_cast<std::uintptr_t>(block);
    return shards[(bits >> 4) % kShards];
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
    try {
        std::lock_guard<std::mutex> guard(shard.lock);
        shard.blocks.emplace(block, kind);
    } catch (...) {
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
        auto found = shard.blocks.find(block);
        if (found == shard.blocks.end() || found->second != kind) {
            CountMisuse();
            return false;
        }
        shard.blocks.erase(found);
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
    auto found = shard.blocks.find(block);
    return found == shard.blocks.end() ? JTST_RESOURCE_KINDS : found->second;
}

} // namespace hk

extern "C" JHK_API int64_t jtst_Live(Jtst_Resource kind)
{
    if (kind < 0 || kind >= JTST_RESOURCE_KINDS) {
        return 0;
    }
    return hk::g_live[kind].load(std::memory_order_relaxed);
}
