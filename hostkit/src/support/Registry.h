// Internal to hostkit: the set of live heap blocks and their kinds.
#ifndef HOSTKIT_SUPPORT_REGISTRY_H
#define HOSTKIT_SUPPORT_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostkit/testing.h"

namespace hk {

// An open-addressing table of block addresses with their kinds: one flat array and no allocation
// per block. With hundreds of thousands of live blocks a node-based map spent most of its time
// missing the cache. A block's kind rides in the low bits of its address, which the allocator's
// alignment leaves zero, so that a lookup touches one slot. Slots follow the addresses within a
// page (see Home), so that the many blocks of a model, made and released in runs, touch the
// table in runs too.
class BlockTable {
public:
    // False when the block could not be recorded (no memory to grow, or an address whose low
    // bits are taken).
    bool Insert(const void* block, Jtst_Resource kind);
    // The kind of a recorded block, or JTST_RESOURCE_KINDS.
    Jtst_Resource Find(const void* block) const;
    // Removes the block when it is recorded with that kind; false otherwise.
    bool Erase(const void* block, Jtst_Resource kind);

private:
    std::size_t Home(std::uintptr_t address) const;
    std::size_t SlotOf(std::uintptr_t address) const;
    bool Grow();

    std::vector<std::uintptr_t> entries; // address | kind; 0 marks an empty slot
    int shift = 64;                      // 64 - log2(slot count); at least 1024 slots
    std::size_t used = 0;
};

} // namespace hk

#endif
