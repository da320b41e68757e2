// Internal to hostkit: the set of live heap blocks and their kinds.
#ifndef HOSTKIT_SUPPORT_REGISTRY_H
#define HOSTKIT_SUPPORT_REGISTRY_H

#include <atomic>
#include <cstdint>

#include "hostkit/testing.h"

namespace hk {

// The kind of every live block, one byte per 16 bytes of address space, found by the address
// alone: a radix map of three levels, so that a lookup is three dependent loads with no probing
// and no lock. Blocks made one after another lie side by side, and so do their bytes here; a
// table hashed by address spread them over the cache and spent most of a large model's load.
//
// Only a block's first 16 bytes carry its kind, so that a pointer into a block, a stale pointer
// or a pointer the heap never gave out is not found. Addresses above 48 bits, which no allocator
// of this platform gives out, are never recorded. The map's nodes are made on first use and
// kept for the life of the process: they are not heap blocks and are never counted.
class BlockTable {
public:
    BlockTable() = default;
    BlockTable(const BlockTable&) = delete;
    BlockTable& operator=(const BlockTable&) = delete;

    // False when the block could not be recorded (no memory for a node, or an address that is
    // not 16-byte aligned or lies above 48 bits).
    bool Insert(const void* block, Jtst_Resource kind);
    // The kind of a recorded block, or JTST_RESOURCE_KINDS.
    Jtst_Resource Find(const void* block) const;
    // Removes the block when it is recorded with that kind; false otherwise. Of two threads that
    // remove the same block at once, exactly one succeeds.
    bool Erase(const void* block, Jtst_Resource kind);

    static constexpr int kGranuleBits = 4; // every block starts at a multiple of 16
    static constexpr int kLeafBits = 20;   // granules per leaf: 16 MB of address space in 1 MB
    static constexpr int kMiddleBits = 12; // leaves per middle node
    static constexpr int kAddressBits = 48;
    static constexpr int kTopBits = kAddressBits - kGranuleBits - kLeafBits - kMiddleBits;

private:
    struct Leaf {
        std::uint8_t kinds[std::size_t{1} << kLeafBits]; // kind + 1; 0 for no block
    };
    struct Middle {
        std::atomic<Leaf*> leaves[std::size_t{1} << kMiddleBits];
    };

    // The byte of the address, or null when its node is not made (and `make` is false, or no
    // memory is left to make it) or the address cannot be recorded.
    std::uint8_t* ByteOf(std::uintptr_t address, bool make) const;

    mutable std::atomic<Middle*> top_[std::size_t{1} << kTopBits] = {};
};

} // namespace hk

#endif
