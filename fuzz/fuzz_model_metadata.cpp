// Splits a model file's metadata header from the stored object. Any crash is a finding, and so
// is a header that reads but does not come back the same once written again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <zlib.h>

#include "model/ModelMetadata.h"
#include "piecewise/kit/Error.h"

namespace {

using piecewise::kit::ModelCrs;

// The header ends with a CRC-32 of itself, which nearly every mutation breaks. This walks the
// header as the reader does, without its bounds on entries, and seals a copy where it ends, so
// that mutated inputs reach the entries.
std::string Resealed(std::string bytes)
{
    auto u32 = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) {
            value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        }
        return value;
    };
    size_t at = 8 + 4;
    if (bytes.size() < at + 4) {
        return bytes;
    }
    const uint32_t count = u32(at);
    at += 4;
    for (uint32_t i = 0; i < 2 * count && i < 1000; ++i) {
        if (bytes.size() - at < 4 || bytes.size() - at - 4 < u32(at)) {
            return bytes;
        }
        at += 4 + u32(at);
    }
    if (bytes.size() - at < 4) {
        return bytes;
    }
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(at)));
    for (size_t k = 0; k < 4; ++k) {
        bytes[at + k] = static_cast<char>((crc >> (8 * k)) & 0xFF);
    }
    return bytes;
}

void Split(std::string_view bytes)
{
    piecewise::kit::SplitModelFile split;
    try {
        split = piecewise::kit::SplitMetadata(bytes, "fuzz");
    } catch (const piecewise::kit::Error&) {
        return;
    }
    if (split.object.data() < bytes.data() ||
        split.object.data() + split.object.size() != bytes.data() + bytes.size()) {
        std::fprintf(stderr, "the object is not the end of the bytes\n");
        std::abort();
    }
    const std::string again = piecewise::kit::WithMetadata(split.object, split.crs);
    piecewise::kit::SplitModelFile reread = piecewise::kit::SplitMetadata(again, "again");
    if (!(reread.crs == split.crs) || reread.object != split.object) {
        std::fprintf(stderr, "the header does not read back as it was written\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Split(bytes);
    if (piecewise::kit::HasMetadataHeader(bytes)) {
        Split(Resealed(std::string(bytes)));
    }
    return 0;
}
