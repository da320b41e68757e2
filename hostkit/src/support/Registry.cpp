#include "support/Registry.h"

namespace hk {

std::size_t BlockTable::Home(std::uintptr_t address) const
{
    // Fibonacci hashing: the top bits of the product spread neighbouring addresses apart.
    return static_cast<std::size_t>((static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull) >> shift);
}

std::size_t BlockTable::SlotOf(std::uintptr_t address) const
{
    std::size_t mask = addresses.size() - 1;
    std::size_t slot = Home(address);
    while (addresses[slot] != 0 && addresses[slot] != address) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

bool BlockTable::Grow()
{
    std::vector<std::uintptr_t> oldAddresses;
    std::vector<uint8_t> oldKinds;
    std::size_t size = addresses.empty() ? 1024 : addresses.size() * 2;
    try {
        oldAddresses.assign(size, 0);
        oldKinds.assign(size, 0);
    } catch (...) {
        return false;
    }
    oldAddresses.swap(addresses);
    oldKinds.swap(kinds);
    shift = 64;
    for (std::size_t s = size; s > 1; s >>= 1) {
        --shift;
    }
    for (std::size_t i = 0; i < oldAddresses.size(); ++i) {
        if (oldAddresses[i] != 0) {
            std::size_t slot = SlotOf(oldAddresses[i]);
            addresses[slot] = oldAddresses[i];
            kinds[slot] = oldKinds[i];
        }
    }
    return true;
}

bool BlockTable::Insert(const void* block, Jtst_Resource kind)
{
    auto address = reinterpret_cast<std::uintptr_t>(block);
    // Kept at most half full, so that probe runs stay short.
    if (2 * (used + 1) > addresses.size() && !Grow()) {
        return false;
    }
    std::size_t slot = SlotOf(address);
    if (addresses[slot] == 0) {
        ++used;
    }
    addresses[slot] = address;
    kinds[slot] = static_cast<uint8_t>(kind);
    return true;
}

Jtst_Resource BlockTable::Find(const void* block) const
{
    auto address = reinterpret_cast<std::uintptr_t>(block);
    if (addresses.empty() || address == 0) {
        return JTST_RESOURCE_KINDS;
    }
    std::size_t slot = SlotOf(address);
    return addresses[slot] == 0 ? JTST_RESOURCE_KINDS : static_cast<Jtst_Resource>(kinds[slot]);
}

bool BlockTable::Erase(const void* block, Jtst_Resource kind)
{
    auto address = reinterpret_cast<std::uintptr_t>(block);
    if (addresses.empty() || address == 0) {
        return false;
    }
    std::size_t hole = SlotOf(address);
    if (addresses[hole] == 0 || kinds[hole] != static_cast<uint8_t>(kind)) {
        return false;
    }
    // Backward-shift deletion: entries later in the probe run move up into the hole, so that no
    // tombstones build up and lookups stay short.
    std::size_t mask = addresses.size() - 1;
    std::size_t next = (hole + 1) & mask;
    while (addresses[next] != 0) {
        std::size_t home = Home(addresses[next]);
        // The entry may move when its home does not lie cyclically in (hole, next].
        bool homeBetween = hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!homeBetween) {
            addresses[hole] = addresses[next];
            kinds[hole] = kinds[next];
            hole = next;
        }
        next = (next + 1) & mask;
    }
    addresses[hole] = 0;
    --used;
    return true;
}

} // namespace hk
