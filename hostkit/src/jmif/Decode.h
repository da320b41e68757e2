// Internal to jmif: the decoder's core, shared by decoding from memory and loading a file.
#ifndef HOSTKIT_JMIF_DECODE_H
#define HOSTKIT_JMIF_DECODE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "hostkit/jmif.h"

namespace hk::mif {

// Rebuilds the object and its standalone design; false with the reason in `problem`, and then
// nothing is made. Out of memory is thrown as std::bad_alloc, after what was made is released.
bool DecodeBytes(const unsigned char* bytes, std::size_t size, unsigned char** object, JMIF_DESIGN** design,
                 std::string& problem);

} // namespace hk::mif

#endif
