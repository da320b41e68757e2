// Decoding a stored object from arbitrary bytes: never a crash, never a leak. Every input is
// decoded twice: as it is, and with its last four bytes replaced by the checksum that fits, so
// that the structure behind the checksum is explored too. A decoded object is encoded again and
// must give back exactly the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostkit/jerr.h"
#include "hostkit/jmif.h"
#include "hostkit/jmsc.h"
#include "hostkit/testing.h"

namespace {

int64_t LiveTotal()
{
    int64_t total = 0;
    for (int kind = 0; kind < JTST_RESOURCE_KINDS; ++kind)
        if (kind != JTST_MISUSES)
            total += jtst_Live(static_cast<Jtst_Resource>(kind));
    return total;
}

uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void DecodeOnce(const uint8_t* data, size_t size)
{
    const int64_t before = LiveTotal();
    Jerr_ErrorReport* err = nullptr;
    unsigned char* object = nullptr;
    JMIF_DESIGN* design = nullptr;
    if (jmif_ObjectDecode(data, size, &object, &design, &err) == 0) {
        if (err != nullptr || object == nullptr || design == nullptr)
            std::abort();
        unsigned char* bytes = nullptr;
        size_t encodedSize = 0;
        if (jmif_ObjectEncode(object, design, &bytes, &encodedSize, &err) != 0)
            std::abort();
        if (encodedSize != size || std::memcmp(bytes, data, size) != 0)
            std::abort();
        jmsc_HeapFree(bytes);
        jmif_ObjectFree(&object, design, &err);
        jmif_DesignDestroy(design);
        if (err != nullptr)
            std::abort();
    } else if (err == nullptr || object != nullptr || design != nullptr) {
        std::abort();
    }
    jerr_DeleteErrorReportEx(&err);
    // The host's own counters see every block, including those a leak checker might miss.
    if (LiveTotal() != before)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeOnce(data, size);
    if (size >= 4) {
        std::vector<uint8_t> sealed(data, data + size);
        const uint32_t crc = Crc32(sealed.data(), size - 4);
        for (int i = 0; i < 4; ++i)
            sealed[size - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        DecodeOnce(sealed.data(), sealed.size());
    }
    return 0;
}
