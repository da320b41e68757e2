// Decoding a stored object from arbitrary bytes: never a crash, never a leak. A decoded object is
// encoded again and must give back exactly the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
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
    return 0;
}
