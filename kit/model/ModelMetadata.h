// A model file with metadata: a short header of named texts (the CRS on each side), then the
// model's stored object exactly as the host's object storage writes it. A model without
// metadata is stored as the object alone, as it always was.
//
//   magic     8 bytes  89 'P' 'W' 'M' 'D' 0D 0A 1A
//   version   u32      1
//   entries   u32      count, then per entry: u32 length, name (UTF-8), u32 length, text (UTF-8)
//   checksum  u32      zlib crc32 of every byte before it
//   object    the stored object, with its own magic and checksum
// Every integer is little-endian. Names a reader does not know are skipped.
#ifndef PIECEWISE_KIT_MODELMETADATA_H
#define PIECEWISE_KIT_MODELMETADATA_H

#include <string>
#include <string_view>

#include "piecewise/kit/Model.h"

namespace piecewise::kit {

// Whether the bytes start as a model file with metadata does.
bool HasMetadataHeader(std::string_view bytes);

// The stored object with the header before it; the object alone when crs is empty.
std::string WithMetadata(std::string_view object, const ModelCrs& crs);

struct SplitModelFile {
    std::string_view object; // points into the bytes given
    ModelCrs crs;
};
// Throws Error starting with label for a header that is cut short or damaged.
SplitModelFile SplitMetadata(std::string_view bytes, const std::string& label);

} // namespace piecewise::kit

#endif
