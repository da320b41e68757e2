// What the machine can still give this process, for checking a big allocation before making it.
#ifndef PWXFORM_MEMORY_H
#define PWXFORM_MEMORY_H

#include <cstdint>
#include <string>

namespace pwx {

// The smaller of the memory the system has available and what this process's address-space
// and data limits leave it, in bytes.
uint64_t AvailableMemory();

// "12 MB", rounded up, for messages.
std::string Megabytes(uint64_t bytes);

} // namespace pwx

#endif
