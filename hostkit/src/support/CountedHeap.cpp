// The counted heap. Every block is registered, so that a release can tell a live block of the
// right kind from anything else and refuse the latter instead of corrupting memory.
//
// Large blocks are kept by the thread that releases them and handed out again, zero-filled, to
// its next request that fits: a batch of points takes and returns the same few large blocks on
// every call, and fresh pages for them cost more than clearing the old ones.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "support/Registry.h"
#include "support/Support.h"

namespace hk {
namespace {

std::atomic<int64_t> g_live[JTST_RESOURCE_KINDS];

// Never destroyed: blocks may still be released by other objects' destructors at exit.
BlockTable& Blocks()
{
    static BlockTable* const blocks = new BlockTable;
    return *blocks;
}

// What the sanitizer build may not touch while a block waits in a cache.
#if defined(__SANITIZE_ADDRESS__)
#define HK_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HK_HEAP_ASAN 1
#endif
#endif
#if defined(HK_HEAP_ASAN)
extern "C" void __asan_poison_memory_region(void const volatile* addr, std::size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, std::size_t size);
void Hide(void* block, std::size_t bytes)
{
    __asan_poison_memory_region(block, bytes);
}
void Show(void* block, std::size_t bytes)
{
    __asan_unpoison_memory_region(block, bytes);
}
#else
void Hide(void*, std::size_t) {}
void Show(void*, std::size_t) {}
#endif

// Blocks from this size on are kept; smaller ones the allocator recycles well by itself.
constexpr std::size_t kKeptFrom = 256 * 1024;
// A thread keeps at most this many blocks and bytes.
constexpr std::size_t kKeptBlocks = 8;
constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

// Set when the thread's kept blocks are released at its end; a release from a later destructor
// of the same thread then frees the block itself.
thread_local bool t_keptGone = false;

// One thread's released large blocks, oldest first. Per thread, so that it needs no lock.
class KeptBlocks {
public:
    ~KeptBlocks()
    {
        for (std::size_t i = 0; i < count_; ++i) {
            Show(blocks_[i].block, blocks_[i].capacity);
            std::free(blocks_[i].block);
        }
        count_ = 0;
        t_keptGone = true;
    }

    // A kept block of at least `bytes` and at most twice that, zero-filled up to `bytes`; null
    // when none fits.
    void* Take(std::size_t bytes)
    {
        std::size_t best = count_;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t capacity = blocks_[i].capacity;
            if (capacity >= bytes && capacity / 2 <= bytes && (best == count_ || capacity < blocks_[best].capacity)) {
                best = i;
            }
        }
        if (best == count_) {
            return nullptr;
        }
        const Kept taken = blocks_[best];
        Drop(best);
        Show(taken.block, taken.capacity);
        std::memset(taken.block, 0, bytes);
        return taken.block;
    }

    // Keeps the block, releasing the oldest ones when the limits are reached. False when the
    // block is too large to keep, in which case the caller frees it.
    bool Keep(void* block, std::size_t capacity)
    {
        if (capacity > kKeptBytes) {
            return false;
        }
        while (count_ == kKeptBlocks || bytes_ + capacity > kKeptBytes) {
            Show(blocks_[0].block, blocks_[0].capacity);
            std::free(blocks_[0].block);
            Drop(0);
        }
        Hide(block, capacity);
        blocks_[count_++] = Kept{block, capacity};
        bytes_ += capacity;
        return true;
    }

private:
    struct Kept {
        void* block;
        std::size_t capacity;
    };

    void Drop(std::size_t i)
    {
        bytes_ -= blocks_[i].capacity;
        for (std::size_t k = i + 1; k < count_; ++k) {
            blocks_[k - 1] = blocks_[k];
        }
        --count_;
    }

    Kept blocks_[kKeptBlocks] = {};
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

thread_local KeptBlocks t_kept;

void* FreshBlock(std::size_t bytes)
{
    if (bytes >= kKeptFrom && !t_keptGone) {
        if (void* block = t_kept.Take(bytes)) {
            return block;
        }
    }
    return std::calloc(bytes, 1);
}

void ReleaseBlock(void* block)
{
    const std::size_t capacity = malloc_usable_size(block);
    if (capacity >= kKeptFrom && !t_keptGone && t_kept.Keep(block, capacity)) {
        return;
    }
    std::free(block);
}

} // namespace

void CountUp(Jtst_Resource kind)
{
    g_live[kind].fetch_add(1, std::memory_order_relaxed);
}
void CountDown(Jtst_Resource kind)
{
    g_live[kind].fetch_sub(1, std::memory_order_relaxed);
}
void CountMisuse()
{
    g_live[JTST_MISUSES].fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t count, std::size_t size, Jtst_Resource kind)
{
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    std::size_t bytes = count * size;
    // A minimal block for 0 bytes keeps every result distinct and non-null.
    void* block = FreshBlock(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        return nullptr;
    }
    if (!Blocks().Insert(block, kind)) {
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
    if (!Blocks().Erase(block, kind)) {
        CountMisuse();
        return false;
    }
    FreeTaken(block, kind);
    return true;
}

bool TakeBlock(void* block, Jtst_Resource kind)
{
    if (block == nullptr) {
        return false;
    }
    return Blocks().Erase(block, kind);
}

void FreeTaken(void* block, Jtst_Resource kind)
{
    CountDown(kind);
    ReleaseBlock(block);
}

bool IsLiveBlock(const void* block, Jtst_Resource kind)
{
    return block != nullptr && BlockKind(block) == kind;
}

Jtst_Resource BlockKind(const void* block)
{
    if (block == nullptr) {
        return JTST_RESOURCE_KINDS;
    }
    return Blocks().Find(block);
}

} // namespace hk

extern "C" JHK_API int64_t jtst_Live(Jtst_Resource kind)
{
    if (kind < 0 || kind >= JTST_RESOURCE_KINDS) {
        return 0;
    }
    return hk::g_live[kind].load(std::memory_order_relaxed);
}
