#include "support/Registry.h"

#include <cstddef>
#include <new>

#include <sys/mman.h>

namespace hk {
namespace {

constexpr std::uintptr_t kGranuleMask = (std::uintptr_t{1} << BlockTable::kGranuleBits) - 1;
static_assert(alignof(std::max_align_t) > kGranuleMask, "the allocator's alignment must match the granule");
static_assert(JTST_RESOURCE_KINDS < 255, "every kind must fit in a byte beside the empty mark");

// Zeroed pages straight from the system: a node is touched only where blocks are, so that the
// map's memory follows the blocks rather than the address space it covers.
void* MapZeroed(std::size_t bytes)
{
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

// The node in the slot, made when it is missing and `make` is set. Of two threads that make one
// at once, the loser gives its pages back.
template <typename Node>
Node* NodeAt(std::atomic<Node*>& slot, bool make)
{
    Node* node = slot.load(std::memory_order_acquire);
    if (node != nullptr || !make) {
        return node;
    }
    void* pages = MapZeroed(sizeof(Node));
    if (pages == nullptr) {
        return nullptr;
    }
    // Zeroed pages are a valid Node: null pointers and empty bytes.
    auto* made = static_cast<Node*>(pages);
    if (slot.compare_exchange_strong(node, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return made;
    }
    munmap(pages, sizeof(Node));
    return node;
}

} // namespace

std::uint8_t* BlockTable::ByteOf(std::uintptr_t address, bool make) const
{
    if (address == 0 || (address & kGranuleMask) != 0 || (address >> kAddressBits) != 0) {
        return nullptr;
    }
    const std::uintptr_t granule = address >> kGranuleBits;
    const std::uintptr_t leafIndex = granule & ((std::uintptr_t{1} << kLeafBits) - 1);
    const std::uintptr_t middleIndex = (granule >> kLeafBits) & ((std::uintptr_t{1} << kMiddleBits) - 1);
    const std::uintptr_t topIndex = granule >> (kLeafBits + kMiddleBits);
    Middle* middle = NodeAt(top_[topIndex], make);
    if (middle == nullptr) {
        return nullptr;
    }
    Leaf* leaf = NodeAt(middle->leaves[middleIndex], make);
    return leaf == nullptr ? nullptr : &leaf->kinds[leafIndex];
}

bool BlockTable::Insert(const void* block, Jtst_Resource kind)
{
    std::uint8_t* byte = ByteOf(reinterpret_cast<std::uintptr_t>(block), true);
    if (byte == nullptr) {
        return false;
    }
    std::atomic_ref<std::uint8_t>(*byte).store(static_cast<std::uint8_t>(kind + 1), std::memory_order_release);
    return true;
}

Jtst_Resource BlockTable::Find(const void* block) const
{
    std::uint8_t* byte = ByteOf(reinterpret_cast<std::uintptr_t>(block), false);
    if (byte == nullptr) {
        return JTST_RESOURCE_KINDS;
    }
    const std::uint8_t mark = std::atomic_ref<std::uint8_t>(*byte).load(std::memory_order_acquire);
    return mark == 0 ? JTST_RESOURCE_KINDS : static_cast<Jtst_Resource>(mark - 1);
}

bool BlockTable::Erase(const void* block, Jtst_Resource kind)
{
    std::uint8_t* byte = ByteOf(reinterpret_cast<std::uintptr_t>(block), false);
    if (byte == nullptr) {
        return false;
    }
    auto expected = static_cast<std::uint8_t>(kind + 1);
    return std::atomic_ref<std::uint8_t>(*byte).compare_exchange_strong(expected, 0, std::memory_order_acq_rel,
                                                                        std::memory_order_acquire);
}

} // namespace hk
