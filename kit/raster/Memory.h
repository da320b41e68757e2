// What the machine can still give this process, for checking a big allocation before making it.
#ifndef PIECEWISE_KIT_MEMORY_H
#define PIECEWISE_KIT_MEMORY_H

#include <cstdint>
#include <string>

namespace piecewise::kit {

// The smaller of the memory the system has available and what this process's address-space
// and data limits leave it, in bytes.
uint64_t AvailableMemory();

// The memory the system has available, in bytes.
uint64_t SystemMemoryAvailable();

// What the data-segment limit leaves (UINT64_MAX without one). Since Linux 4.7 it counts every
// private writable mapping: thread stacks and the parts of malloc arenas in use.
uint64_t DataLimitLeft();

// What the address-space limit leaves (UINT64_MAX without one). Thread stacks count here,
// though the system only gives them memory as they grow.
uint64_t AddressSpaceLeft();

// The address space a new thread takes before it does anything: its stack and the reservation
// of its own malloc arena.
uint64_t ThreadAddressSpace();

// The heap in use, from glibc's arena figures, to measure what a model copy takes; 0 where they
// say nothing (a sanitizer's allocator), and the caller then assumes a floor per piece.
uint64_t HeapInUse();

// "12 MB", rounded up, for messages.
std::string Megabytes(uint64_t bytes);

} // namespace piecewise::kit

#endif
