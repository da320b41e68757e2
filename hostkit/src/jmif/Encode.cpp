/*
 * Turns an object and its design tree into one self-describing run of bytes, which the C entry
 * point hands out as an allocated block. The magic, version and design count come first, then each
 * design with its items, then the object's values in item order, and last a CRC-32 of all that.
 * Designs are numbered in TreeOrder, so a nested index refers to a design already written. The
 * buffer is usable only when Encode returns true, since a bad list, text or contents stops the
 * writing midway.
 */
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <zlib.h>

#include "jmif/Design.h"
#include "jmif/Format.h"
#include "jmif/Mif.h"
#include "support/Support.h"

namespace hk::mif {

namespace {

class Writer {
public:
    explicit Writer(std::vector<unsigned char>& out)
        : out_(out)
    {}
    void U32(uint32_t v)
    {
        // The lowest byte goes first whatever the host's byte order: 0x01020304 becomes 04 03 02
        // 01.
        for (int i = 0; i < 4; ++i)
            out_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            out_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void Units(const Jtxt_Char* text, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i) {
            out_.push_back(static_cast<unsigned char>(text[i] & 0xFF));
            out_.push_back(static_cast<unsigned char>(text[i] >> 8));
        }
    }
    void Bytes(const unsigned char* bytes, std::size_t size)
    {
        // An empty range may come with a null pointer, which memcpy must not be given even for
        // size 0.
        if (size == 0)
            return;
        const std::size_t at = out_.size();
        out_.resize(at + size);
        std::memcpy(out_.data() + at, bytes, size);
    }
    void Name(const std::u16string& name)
    {
        // The length counts UTF-16 units, not bytes: "ab" writes 2 and then four bytes, with no
        // terminator.
        U32(static_cast<uint32_t>(name.size()));
        Units(name.data(), name.size());
    }

private:
    std::vector<unsigned char>& out_;
};

// Values carry no tags, and an embedded object adds no mark of its own, so a reader has to walk
// the same designs in the same order. The object must really have the layout of the design,
// because item offsets are applied to it unchecked.
bool WriteData(Writer& w, const unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err,
               const char* function)
{
    for (const DesignItem& item : design->body->items) {
        const unsigned char* at = object + item.offset;
        switch (item.code) {
        case JMIF_ITEM_OBJECT:
            if (!WriteData(w, at, item.nested, err, function))
                return false;
            break;
        case JMIF_ITEM_DOUBLE: {
            uint64_t bits;
            // Copying the bits keeps -0 and NaN values exact and needs no alignment at this
            // address.
            std::memcpy(&bits, at, 8);
            w.U64(bits);
            break;
        }
        case JMIF_ITEM_LIST: {
            const auto& list = *reinterpret_cast<const Jmif_List*>(at);
            // Checked before the count is used, since a negative one would turn into a huge
            // unsigned value. A count of 0 is accepted with or without an array.
            if (list.count < 0 || (list.count > 0 && list.elements == nullptr)) {
                HK_FAILF(err, function,
                         list.count < 0 ? "list %s has a negative count %d" : "list %s has %d elements and no array",
                         Utf8(item.name).c_str(), list.count);
                return false;
            }
            w.U32(static_cast<uint32_t>(list.count));
            const std::size_t size = static_cast<std::size_t>(item.nested->body->objectSize);
            for (int32_t i = 0; i < list.count; ++i)
                if (!WriteData(w, list.elements + static_cast<std::size_t>(i) * size, item.nested, err, function))
                    return false;
            break;
        }
        case JMIF_ITEM_TEXT: {
            const auto& text = *reinterpret_cast<const Jmif_Text*>(at);
            if (text.length < 0 || (text.length > 0 && text.chars == nullptr)) {
                HK_FAILF(err, function,
                         text.length < 0 ? "text %s has a negative length %d"
                                         : "text %s has %d characters and no array",
                         Utf8(item.name).c_str(), text.length);
                return false;
            }
            // The length is 0 here. The marker in place of it keeps a null text distinct from an
            // empty one with an array, which writes 0.
            if (text.chars == nullptr) {
                w.U32(format::kNullText);
                break;
            }
            w.U32(static_cast<uint32_t>(text.length));
            w.Units(text.chars, static_cast<std::size_t>(text.length));
            break;
        }
        case JMIF_ITEM_CONTENTS: {
            const auto& contents = *reinterpret_cast<const Jmif_Contents*>(at);
            if (contents.size < 0 || (contents.size > 0 && contents.bytes == nullptr)) {
                HK_FAILF(err, function, "contents %s has %lld bytes and %s", Utf8(item.name).c_str(),
                         static_cast<long long>(contents.size), contents.size < 0 ? "a negative size" : "no array");
                return false;
            }
            // Unlike text, empty contents write just 0 whether or not the pointer is null, so that
            // difference isn't stored.
            w.U64(static_cast<uint64_t>(contents.size));
            if (contents.size > 0)
                w.Bytes(contents.bytes, static_cast<std::size_t>(contents.size));
            break;
        }
        default:
            break;
        }
    }
    return true;
}

} // namespace

bool Encode(const unsigned char* object, const JMIF_DESIGN* design, std::vector<unsigned char>& out,
            Jerr_ErrorReport** err, const char* function)
{
    if (!IsLiveDesign(design)) {
        HK_FAIL(err, function, "not a live design");
        return false;
    }
    if (object == nullptr) {
        HK_FAIL(err, function, "no object");
        return false;
    }
    const std::vector<const JMIF_DESIGN*> order = TreeOrder(design);
    std::unordered_map<const JMIF_DESIGN*, uint32_t> index;
    // Maps each design to its place in the written table. If Line uses Point, Point is 0 and Line
    // is 1, and Line's item refers to 0.
    for (std::size_t i = 0; i < order.size(); ++i)
        index.emplace(order[i], static_cast<uint32_t>(i));
    if (order.size() > format::kMaxDesigns) {
        HK_FAILF(err, function, "more than %u designs", format::kMaxDesigns);
        return false;
    }
    // Earlier failures leave the caller's buffer as it was; from here on its old contents are
    // gone.
    out.clear();
    Writer w(out);
    w.Bytes(format::kMagic, sizeof format::kMagic);
    w.U32(format::kVersion);
    w.U32(static_cast<uint32_t>(order.size()));
    for (const JMIF_DESIGN* d : order) {
        w.Name(d->body->name);
        w.U32(static_cast<uint32_t>(d->body->items.size()));
        for (const DesignItem& item : d->body->items) {
            w.U32(static_cast<uint32_t>(item.code));
            w.Name(item.name);
            // The index is present only for items with a nested design, so a reader must tell from
            // the item code whether to expect it.
            if (item.nested != nullptr)
                w.U32(index.at(item.nested));
        }
    }
    if (!WriteData(w, object, design, err, function))
        return false;
    // crc32 takes a 32-bit length; feed it in pieces so that large objects are covered whole.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < out.size();) {
        // For example, 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB, each call continuing from
        // the previous value.
        const std::size_t piece = std::min<std::size_t>(out.size() - at, 1u << 30);
        crc = crc32(crc, out.data() + at, static_cast<uInt>(piece));
        at += piece;
    }
    // Appended after the loop, so the checksum doesn't cover itself.
    w.U32(static_cast<uint32_t>(crc));
    return true;
}

} // namespace hk::mif

extern "C" {

JHK_API int32_t jmif_ObjectEncode(const unsigned char* object, const JMIF_DESIGN* design, unsigned char** bytes,
                                  size_t* size, Jerr_ErrorReport** err)
{
    return hk::Entry("jmif_ObjectEncode", {JTST_jmif_ObjectEncode, object, design, 0, 0}, err, int32_t{-1}, [&] {
        if (bytes == nullptr || size == nullptr) {
            HK_FAIL(err, "jmif_ObjectEncode", "Args");
            return int32_t{-1};
        }
        *bytes = nullptr;
        *size = 0;
        // The size is known only once encoding ends, so the bytes are gathered here and then
        // copied into a block of exactly that size. The outputs are filled in last and stay null
        // and 0 if encoding or allocation fails.
        std::vector<unsigned char> out;
        if (!hk::mif::Encode(object, design, out, err))
            return int32_t{-1};
        auto* block = static_cast<unsigned char*>(hk::Allocate(out.size(), 1, JTST_HEAP_BLOCKS));
        if (block == nullptr) {
            HK_FAIL(err, "jmif_ObjectEncode", "No memory");
            return int32_t{-1};
        }
        std::memcpy(block, out.data(), out.size());
        *bytes = block;
        *size = out.size();
        return int32_t{0};
    });
}

} // extern "C"
