// Loads a model from stored bytes: decode, read into a model, use it, write it back, release
// everything. Any crash, and any host resource left over, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hostkit/jerr.h"
#include "hostkit/jmif.h"
#include "hostkit/testing.h"
#include "piecewise/PiecewiseXForm.h"

namespace {

// Stored bytes end with a CRC-32 of everything before them, which nearly every mutation breaks.
// A second, re-sealed copy lets mutated inputs past the checksum and into the reader.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> Resealed(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    const uint32_t crc = Crc32(bytes.data(), size - 4);
    for (int k = 0; k < 4; ++k) {
        bytes[size - 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(crc >> (8 * k));
    }
    return bytes;
}

void Drop(Jerr_ErrorReport** report)
{
    if (*report != nullptr) {
        jerr_DeleteErrorReportEx(report);
    }
}

void Use(PiecewiseXForm& model)
{
    Jerr_ErrorReport* report = nullptr;
    (void)model.IsUsable();
    double points[8] = {0.0, 0.0, 1.5, -2.25, 1e6, 1e-6, -3.0, 7.0};
    double out[8] = {};
    model.Transform(4, points, out, &report);
    Drop(&report);
    model.Transform(4, points, nullptr, &report);
    Drop(&report);

    unsigned char* object = nullptr;
    JMIF_DESIGN* design = nullptr;
    model.ConvertToMIFable(&object, &design, &report);
    Drop(&report);
    if (object != nullptr) {
        PiecewiseXForm again(object, design);
        jmif_ObjectFree(&object, design, &report);
        Drop(&report);
    }
    if (design != nullptr) {
        jmif_DesignDestroy(design);
    }
}

// Decodes the bytes and hands whatever decodes to the reader, which must refuse a design of
// another layout than a model's before reading through it. Returns whether the bytes decoded.
bool Load(const uint8_t* data, size_t size)
{
    unsigned char* object = nullptr;
    JMIF_DESIGN* design = nullptr;
    Jerr_ErrorReport* report = nullptr;
    jmif_ObjectDecode(data, size, &object, &design, &report);
    Drop(&report);
    const bool decoded = object != nullptr && design != nullptr;
    if (decoded) {
        PiecewiseXForm model;
        model.ConvertFromMIFable(object, design, &report);
        Drop(&report);
        Use(model);
    }
    if (object != nullptr) {
        jmif_ObjectFree(&object, design, &report);
        Drop(&report);
    }
    if (design != nullptr) {
        jmif_DesignDestroy(design);
    }
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int64_t before[JTST_RESOURCE_KINDS];
    for (int kind = 0; kind < JTST_RESOURCE_KINDS; ++kind) {
        before[kind] = jtst_Live(static_cast<Jtst_Resource>(kind));
    }
    if (!Load(data, size) && size > 4) {
        const std::vector<uint8_t> resealed = Resealed(data, size);
        Load(resealed.data(), resealed.size());
    }
    for (int kind = 0; kind < JTST_RESOURCE_KINDS; ++kind) {
        if (jtst_Live(static_cast<Jtst_Resource>(kind)) != before[kind]) {
            std::fprintf(stderr, "host resources left over (kind %d): %lld before, %lld after\n", kind,
                         static_cast<long long>(before[kind]),
                         static_cast<long long>(jtst_Live(static_cast<Jtst_Resource>(kind))));
            std::abort();
        }
    }
    return 0;
}
