#include "support/Registry.h"

#include <cstddef>

namespace hk {
namespace {

// Every block starts at a multiple of 16, so its address leaves four bits for the kind.
constexpr std::uintptr_t kKindBits = 15;
static_assert(alignof(std::max_align_t) > kKindBits, "the allocator's alignment must leave room for the kind");
static_assert(JTST_RESOURCE_KINDS <= kKindBits, "every kind must fit beside the address");

// Pages of 4 KB, whose 16-byte steps take 256 slots.
constexpr int kPageBits = 12;
constexpr int kPageSlotBits = kPageBits - 4;

std::uintptr_t AddressOf(std::uintptr_t entry)
{
    return entry & ~kKindBits;
}
Jtst_Resource KindOf(std::uintptr_t entry)
{
    return static_cast<Jtst_Resource>(entry & kKindBits);
}

} // namespace

std::size_t BlockTable::Home(std::uintptr_t address) const
{
    // A page's blocks keep their order in one run of slots, so that blocks made one after
    // another land in the same few cache lines of the table instead of each missing the cache;
    // the pages are spread over the table by Fibonacci hashing.
    const uint64_t page = static_cast<uint64_t>(address) >> kPageBits;
    const std::size_t segment = static_cast<std::size_t>((page * 0x9E3779B97F4A7C15ull) >> (shift + kPageSlotBits));
    const std::size_t within = static_cast<std::size_t>(address >> 4) & ((std::size_t{1} << kPageSlotBits) - 1);
    return ((segment << kPageSlotBits) | within) & (entries.size() - 1);
}

std::size_t BlockTable::SlotOf(std::uintptr_t address) const
{
    std::size_t mask = entries.size() - 1;
    std::size_t slot = Home(address);
    while (entries[slot] != 0 && AddressOf(entries[slot]) != address) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

bool BlockTable::Grow()
{
    std::vector<std::uintptr_t> old;
    std::size_t size = entries.empty() ? 1024 : entries.size() * 2;
    try {
        old.assign(size, 0);
    } catch (...) {
        return false;
    }
    old.swap(entries);
    shift = 64;
    for (std::size_t s = size; s > 1; s >>= 1) {
        --shift;
    }
    for (std::uintptr_t entry : old) {
        if (entry != 0) {
            entries[SlotOf(AddressOf(entry))] = entry;
        }
    }
    return true;
}

bool BlockTable::Insert(const void* block, Jtst_Resource kind)
{
    auto address = reinterpret_cast<std::uintptr_t>(block);
    if ((address & kKindBits) != 0 || address == 0) {
        return false;
    }
    // Kept at most half full, so that probe runs stay short.
    if (2 * (used + 1) > entries.size() && !Grow()) {
        return false;
    }
    std::size_t slot = SlotOf(address);
    if (entries[slot] == 0) {
        ++used;
    }
    entries[slot] = address | static_cast<std::uintptr_t>(kind);
    return true;
}

Jtst_Resource BlockTable::Find(const void* block) const
{
    auto address = reinterpret_cast<std::uintptr_t>(block);
    if (entries.empty() || address == 0 || (address & kKindBits) != 0) {
        return JTST_RESOURCE_KINDS;
    }
    const std::uintptr_t entry = entries[SlotOf(address)];
    return entry == 0 ? JTST_RESOURCE_KINDS : KindOf(entry);
}

bool BlockTable::Erase(const void* block, Jtst_Resource kind)
{
    auto address = reinterpret_cast<std::uintptr_t>(block);
    if (entries.empty() || address == 0 || (address & kKindBits) != 0) {
        return false;
    }
    std::size_t hole = SlotOf(address);
    if (entries[hole] == 0 || KindOf(entries[hole]) != kind) {
        return false;
    }
    // Backward-shift deletion: entries later in the probe run move up into the hole, so that no
    // tombstones build up and lookups stay short.
    std::size_t mask = entries.size() - 1;
    std::size_t next = (hole + 1) & mask;
    while (entries[next] != 0) {
        std::size_t home = Home(AddressOf(entries[next]));
        // The entry may move when its home does not lie cyclically in (hole, next].
        bool homeBetween = hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!homeBetween) {
            entries[hole] = entries[next];
            hole = next;
        }
        next = (next + 1) & mask;
    }
    entries[hole] = 0;
    --used;
    return true;
}

} // namespace hk
