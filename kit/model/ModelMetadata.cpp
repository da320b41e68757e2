/*
 * Puts a checksummed header of named texts before a stored object and takes it off again. Writing
 * appends magic, version, count, entries and checksum in that order, and reading walks the same
 * order with one cursor that checks each length before using it. Bytes without the magic pass
 * through whole with an empty CRS, so both kinds of file share one path.
 */
#include "model/ModelMetadata.h"

#include <cstdint>
#include <cstring>

#include <zlib.h>

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

constexpr unsigned char kMagic[8] = {0x89, 'P', 'W', 'M', 'D', 0x0D, 0x0A, 0x1A};
constexpr uint32_t kVersion = 1;
// Bounds for a reader: a CRS in WKT is a few kilobytes; nothing here comes near these.
constexpr uint32_t kMaxEntries = 64;
constexpr uint32_t kMaxText = 1u << 20;
constexpr char kInputCrs[] = "input_crs";
constexpr char kOutputCrs[] = "output_crs";

void PutU32(std::string& out, uint32_t value)
{
    // Lowest byte first whatever the machine's own order: 258 is written as 02 01 00 00.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void PutText(std::string& out, std::string_view text)
{
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.append(text);
}

uint32_t Checksum(std::string_view bytes)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

class HeaderReader {
public:
    HeaderReader(std::string_view read, const std::string& fileLabel)
        : bytes(read)
        , label(fileLabel)
    {}

    uint32_t U32(const char* what)
    {
        // The cursor never passes the end, so this subtraction cannot wrap below zero.
        if (bytes.size() - at < 4) {
            throw Error(label + ": the model file's metadata is cut short (" + what + ")");
        }
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and
            // set the higher bits too.
            value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        }
        at += 4;
        return value;
    }

    std::string_view Text(const char* what)
    {
        uint32_t length = U32(what);
        // Compared with what is left rather than by adding to the cursor, so a huge length cannot
        // overflow the test.
        if (length > kMaxText || bytes.size() - at < length) {
            throw Error(label + ": the model file's metadata is cut short (" + what + ")");
        }
        std::string_view text = bytes.substr(at, length);
        at += length;
        return text;
    }

    size_t Position() const { return at; }
    // Unchecked: the caller must know that n bytes are there, as SplitMetadata does once the magic
    // has matched.
    void Skip(size_t n) { at += n; }

private:
    std::string_view bytes;
    // Held by reference, so the label must outlive the reader.
    const std::string& label;
    size_t at = 0;
};

} // namespace

bool HasMetadataHeader(std::string_view bytes)
{
    return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

std::string WithMetadata(std::string_view object, const ModelCrs& crs)
{
    if (crs.input.empty() && crs.output.empty()) {
        return std::string(object);
    }
    std::string out(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
    PutU32(out, kVersion);
    PutU32(out, static_cast<uint32_t>(!crs.input.empty()) + static_cast<uint32_t>(!crs.output.empty()));
    if (!crs.input.empty()) {
        PutText(out, kInputCrs);
        PutText(out, crs.input);
    }
    if (!crs.output.empty()) {
        PutText(out, kOutputCrs);
        PutText(out, crs.output);
    }
    // The sum covers everything so far, magic included, and is computed before its own four bytes
    // are appended.
    PutU32(out, Checksum(out));
    out.append(object);
    return out;
}

SplitModelFile SplitMetadata(std::string_view bytes, const std::string& label)
{
    if (!HasMetadataHeader(bytes)) {
        return {bytes, {}};
    }
    HeaderReader reader(bytes, label);
    reader.Skip(sizeof kMagic);
    const uint32_t version = reader.U32("version");
    if (version != kVersion) {
        throw Error(label + ": model file metadata of version " + std::to_string(version) +
                    ", which this version cannot read");
    }
    const uint32_t count = reader.U32("entry count");
    if (count > kMaxEntries) {
        throw Error(label + ": the model file's metadata is damaged (" + std::to_string(count) + " entries)");
    }
    SplitModelFile split;
    // Unknown names are read and dropped, which keeps the cursor in step; of two entries with the
    // same name the later wins.
    for (uint32_t i = 0; i < count; ++i) {
        std::string_view name = reader.Text("entry name");
        std::string_view text = reader.Text("entry text");
        if (name == kInputCrs) {
            split.crs.input = std::string(text);
        } else if (name == kOutputCrs) {
            split.crs.output = std::string(text);
        }
    }
    // Taken before the stored checksum is read, since that read moves the cursor past the bytes
    // being summed.
    const size_t checked = reader.Position();
    if (reader.U32("checksum") != Checksum(bytes.substr(0, checked))) {
        throw Error(label + ": the model file's metadata is damaged (checksum mismatch)");
    }
    // With only an input CRS of 10 bytes the header is 8 + 4 + 4 + 13 + 14 + 4 = 47 bytes, so the
    // object starts at offset 47.
    split.object = bytes.substr(reader.Position());
    if (HasMetadataHeader(split.object)) {
        throw Error(label + ": the model file's metadata is damaged (a second header follows it)");
    }
    return split;
}

} // namespace piecewise::kit
