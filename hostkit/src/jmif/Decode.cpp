/*
 * Turns a byte buffer into an object tree in memory plus the designs that describe its layout.
 * Control runs in one pass: magic and version, the design table, the root object's data, then a
 * checksum over all that came before. Reader holds the position that all stages share, and
 * DataReader keeps a running budget so that counts in the input can't cause allocations out of
 * proportion to its size. DesignTable and ObjectGuard own what has been built until the final
 * hand-over, so a failure at any stage releases it.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <zlib.h>

#include "jmif/Decode.h"
#include "jmif/Design.h"
#include "jmif/Format.h"
#include "jmif/Mif.h"
#include "support/Support.h"

namespace hk::mif {

namespace {

// Reads the stored form; every read is checked against the end, every count against what is left.
class Reader {
public:
    // Borrows both the bytes and the problem text; they must outlive the reader.
    Reader(const unsigned char* bytes, std::size_t size, std::string& problem)
        : bytes_(bytes)
        , size_(size)
        , problem_(problem)
    {}

    std::size_t Position() const { return at_; }
    // Can't wrap as long as at_ stays within size_, which is why Units, Skip and Bytes may only be
    // called after a check.
    std::size_t Left() const { return size_ - at_; }
    // What is left for data: the checksum at the end is not.
    std::size_t DataLeft() const { return Left() > format::kChecksumSize ? Left() - format::kChecksumSize : 0; }

    // Compares with what is left instead of adding to the position, so a huge n can't overflow.
    // The message gives the input's size, the point where the bytes run out.
    bool Need(std::size_t n)
    {
        if (n <= Left())
            return true;
        return Problem("truncated at byte %zu", size_);
    }
    // Low byte first, whatever the host's byte order: 01 02 00 00 reads as 513. On failure the
    // position and v stay as they were.
    bool U32(uint32_t& v)
    {
        if (!Need(4))
            return false;
        v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
        at_ += 4;
        return true;
    }
    bool U64(uint64_t& v)
    {
        if (!Need(8))
            return false;
        v = 0;
        for (std::size_t i = 0; i < 8; ++i)
            v |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
        at_ += 8;
        return true;
    }
    // `length` units, already checked against what is left.
    void Units(Jtxt_Char* out, std::size_t length)
    {
        // Built byte by byte, so the text may start at an odd address in the input.
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<Jtxt_Char>(bytes_[at_ + 2 * i] | (bytes_[at_ + 2 * i + 1] << 8));
        at_ += 2 * length;
    }
    // `n` bytes, already checked against what is left.
    void Skip(std::size_t n) { at_ += n; }
    void Bytes(unsigned char* out, std::size_t n)
    {
        // With nothing to copy, memcpy isn't called, as it requires valid pointers even for zero
        // bytes.
        if (n > 0)
            std::memcpy(out, bytes_ + at_, n);
        at_ += n;
    }
    // The length is checked against the limit and against the bytes left before the string grows,
    // so a false length costs no memory.
    bool Name(std::u16string& name, const char* what)
    {
        uint32_t length = 0;
        if (!U32(length))
            return false;
        if (length > static_cast<uint32_t>(kMaxNameLength))
            return Problem("%s name length %" PRIu32 " exceeds the limit of %d", what, length, kMaxNameLength);
        if (!Need(2 * static_cast<std::size_t>(length)))
            return false;
        name.resize(length);
        Units(name.data(), length);
        return true;
    }

    // Always false, so that a check can end with `return r.Problem(...)`.
    bool Problem(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // Longer messages are cut to 511 characters. Names from the input appear in them, so the
        // bound matters.
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        problem_ = text;
        return false;
    }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::string& problem_;
};

// Minimum sizes can grow exponentially: if each design embeds the previous one twice, the minimum
// doubles at every step and passes 64 bits after some 64 designs. A wrapped sum would look small
// and pass the size checks; the largest value fails them.
uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t SaturatingMultiply(uint64_t a, uint64_t b)
{
    // The test for zero guards the division.
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
        return std::numeric_limits<uint64_t>::max();
    return a * b;
}

// The designs read so far, owned until they are handed over.
struct DesignTable {
    std::vector<JMIF_DESIGN*> designs;                        // file order
    // Entered only once a design is complete, so every nested design looked up here is already
    // present.
    std::unordered_map<const JMIF_DESIGN*, uint64_t> minimum; // fewest data bytes of each design's object
    ~DesignTable()
    {
        for (JMIF_DESIGN* d : designs)
            DeleteDesign(d);
    }
};

// Reads one item of design number d and adds its fewest data bytes to minimum. For an item that
// refers to another design, the index follows the name.
bool ReadItem(Reader& r, DesignTable& table, uint32_t d, const std::string& shown, DesignItem& item, uint64_t& minimum)
{
    uint32_t code = 0;
    if (!r.U32(code) || !r.Name(item.name, "item"))
        return false;
    item.code = static_cast<int32_t>(code);
    switch (code) {
    case JMIF_ITEM_OBJECT:
    case JMIF_ITEM_LIST: {
        uint32_t nested = 0;
        if (!r.U32(nested))
            return false;
        // The design being read is already in the table at index d, so this also refuses a design
        // that contains itself. References only point backwards, hence there are no cycles and the
        // recursion in DataReader::Read ends.
        if (nested >= d)
            return r.Problem("item %s of design %s names design %" PRIu32 ", which does not come before it",
                             Utf8(item.name).c_str(), shown.c_str(), nested);
        item.nested = table.designs[nested];
        // An embedded object always brings its whole data along, while a list may be empty and is
        // sure to need only its count.
        minimum = SaturatingAdd(minimum, code == JMIF_ITEM_OBJECT ? table.minimum.at(item.nested) : format::kMinList);
        return true;
    }
    case JMIF_ITEM_DOUBLE:
        minimum = SaturatingAdd(minimum, format::kMinDouble);
        return true;
    case JMIF_ITEM_TEXT:
        minimum = SaturatingAdd(minimum, format::kMinText);
        return true;
    case JMIF_ITEM_CONTENTS:
        minimum = SaturatingAdd(minimum, format::kMinContents);
        return true;
    default:
        return r.Problem("unknown item code %" PRIu32, code);
    }
}

bool ReadDesigns(Reader& r, DesignTable& table)
{
    uint32_t count = 0;
    if (!r.U32(count))
        return false;
    if (count == 0)
        return r.Problem("no design");
    if (count > format::kMaxDesigns)
        return r.Problem("design count %" PRIu32 " exceeds the limit of %" PRIu32, count, format::kMaxDesigns);
    std::unordered_set<std::u16string> names;
    for (uint32_t d = 0; d < count; ++d) {
        std::u16string name;
        if (!r.Name(name, "design"))
            return false;
        const std::string shown = Utf8(name);
        if (!names.insert(name).second)
            return r.Problem("repeated design name %s", shown.c_str());
        JMIF_DESIGN* design = NewDesign(name);
        // Lack of memory is thrown, not returned as a problem, so that it isn't mistaken for
        // malformed input.
        if (design == nullptr)
            throw std::bad_alloc();
        // In the table before its items are read, so that a failure in any of them still deletes
        // it.
        table.designs.push_back(design);
        uint32_t items = 0;
        if (!r.U32(items))
            return false;
        if (items == 0)
            return r.Problem("design %s has no items", shown.c_str());
        if (items > static_cast<uint32_t>(kMaxItems))
            return r.Problem("design %s has %" PRIu32 " items, more than %d", shown.c_str(), items, kMaxItems);
        // Each item takes at least 8 bytes: its code and its name length.
        if (static_cast<uint64_t>(items) * 8 > r.Left())
            return r.Problem("item count %" PRIu32 " exceeds the remaining bytes", items);
        // Reasonable only after the checks above have bounded the count.
        design->body->items.reserve(items);
        uint64_t minimum = 0;
        std::unordered_set<std::u16string> itemNames;
        for (uint32_t i = 0; i < items; ++i) {
            DesignItem item;
            if (!ReadItem(r, table, d, shown, item, minimum))
                return false;
            if (!itemNames.insert(item.name).second)
                return r.Problem("repeated item name %s in design %s", Utf8(item.name).c_str(), shown.c_str());
            design->body->items.push_back(std::move(item));
        }
        std::string problem;
        // Needs the complete item list. Nested designs come earlier in the table and have been
        // laid out by then.
        if (!Lay(design, problem))
            return r.Problem("%s", problem.c_str());
        table.minimum.emplace(design, minimum);
    }
    return true;
}

// Reads the data of the root object. `pending_` is the fewest bytes still owed to everything
// already made and not yet read; a count is accepted only when its elements fit in what is left
// beyond that. Each byte of the input is thus promised once, and what is made stays within a small
// multiple of the input's size (an item takes at most 4 times its fewest bytes in memory).
class DataReader {
public:
    // The caller must have checked that rootMinimum fits in the data left; the budget builds on
    // that.
    DataReader(Reader& r, const DesignTable& table, uint64_t rootMinimum)
        : r_(r)
        , table_(table)
        , pending_(rootMinimum)
    {}

    // Fills the zero-filled object; what it hung in before a failure is released by the caller.
    bool Read(unsigned char* object, const JMIF_DESIGN* design)
    {
        // Data is stored in item order without tags, so the design alone says how the next bytes
        // are to be read.
        for (const DesignItem& item : design->body->items) {
            unsigned char* at = object + item.offset;
            bool ok = true;
            switch (item.code) {
            case JMIF_ITEM_OBJECT:
                // An embedded object lies inside its parent, so nothing is allocated, and its
                // minimum is already part of the parent's. The budget therefore stays unchanged
                // here.
                ok = Read(at, item.nested);
                break;
            case JMIF_ITEM_DOUBLE: {
                uint64_t bits = 0;
                ok = r_.U64(bits);
                // These bytes are now read and no longer owed. Each kind of item takes off the
                // same amount that ReadItem added for it.
                pending_ -= format::kMinDouble;
                // Copies the bit pattern, so NaN payloads and negative zero survive.
                std::memcpy(at, &bits, 8);
                break;
            }
            case JMIF_ITEM_LIST:
                ok = List(*reinterpret_cast<Jmif_List*>(at), item);
                break;
            case JMIF_ITEM_TEXT:
                ok = Text(*reinterpret_cast<Jmif_Text*>(at));
                break;
            case JMIF_ITEM_CONTENTS:
                ok = Contents(*reinterpret_cast<Jmif_Contents*>(at));
                break;
            default:
                break;
            }
            if (!ok)
                return false;
        }
        return true;
    }

private:
    bool List(Jmif_List& list, const DesignItem& item)
    {
        uint32_t count = 0;
        if (!r_.U32(count))
            return false;
        pending_ -= format::kMinList;
        if (count == 0)
            return true;
        // Checked before anything is made: the elements must fit in what the file still holds.
        const uint64_t needed = SaturatingMultiply(count, table_.minimum.at(item.nested));
        // With 100 data bytes left and 40 owed, 60 are free. Three elements of at least 16 bytes
        // need 48 and pass, raising the debt to 88; four would need 64 and are refused before any
        // allocation.
        if (needed > Free())
            return r_.Problem("list count %" PRIu32 " exceeds the remaining bytes", count);
        if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            return r_.Problem("list count %" PRIu32 " exceeds the largest list", count);
        const std::size_t size = static_cast<std::size_t>(item.nested->body->objectSize);
        auto* elements = static_cast<unsigned char*>(hk::Allocate(count, size, JTST_HEAP_BLOCKS));
        if (elements == nullptr)
            throw std::bad_alloc();
        // Hung in before the elements are read, so that a failure halfway leaves them reachable
        // for ObjectGuard. Elements not yet read are zero-filled and hold no pointers.
        list.count = static_cast<int32_t>(count);
        list.elements = elements;
        // Must precede the loop: each element pays its minimum off as it is read, and without this
        // the subtraction would eat into what later items are owed.
        pending_ += needed;
        for (uint32_t i = 0; i < count; ++i)
            if (!Read(elements + static_cast<std::size_t>(i) * size, item.nested))
                return false;
        return true;
    }

    bool Text(Jmif_Text& text)
    {
        uint32_t length = 0;
        if (!r_.U32(length))
            return false;
        pending_ -= format::kMinText;
        // A null text stays a null pointer, whereas length 0 goes on and yields an allocated,
        // empty text.
        if (length == format::kNullText)
            return true;
        // Doubled in 64 bits; in 32 bits a length of 0x80000000 would become 0 and pass.
        if (static_cast<uint64_t>(length) * 2 > Free())
            return r_.Problem("text length %" PRIu32 " exceeds the remaining bytes", length);
        // The extra unit stays zero and terminates the text.
        auto* chars = static_cast<Jtxt_Char*>(
            hk::Allocate(static_cast<std::size_t>(length) + 1, sizeof(Jtxt_Char), JTST_HEAP_BLOCKS));
        if (chars == nullptr)
            throw std::bad_alloc();
        r_.Units(chars, length);
        text.chars = chars;
        text.length = static_cast<int32_t>(length);
        return true;
    }

    bool Contents(Jmif_Contents& contents)
    {
        uint64_t size = 0;
        if (!r_.U64(size))
            return false;
        pending_ -= format::kMinContents;
        // Empty contents keep a null pointer and size 0; unlike texts, they get no allocation.
        if (size == 0)
            return true;
        if (size > Free())
            return r_.Problem("contents size %" PRIu64 " exceeds the remaining bytes", size);
        auto* bytes = static_cast<unsigned char*>(hk::Allocate(static_cast<std::size_t>(size), 1, JTST_HEAP_BLOCKS));
        if (bytes == nullptr)
            throw std::bad_alloc();
        r_.Bytes(bytes, static_cast<std::size_t>(size));
        contents.bytes = bytes;
        contents.size = static_cast<int64_t>(size);
        return true;
    }

    // Bytes left that nothing made so far is owed.
    uint64_t Free() const { return r_.DataLeft() > pending_ ? r_.DataLeft() - pending_ : 0; }

    Reader& r_;
    const DesignTable& table_;
    uint64_t pending_;
};

uint32_t Checksum(const unsigned char* bytes, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < size;) {
        // zlib takes a 32-bit length, so larger inputs are fed in pieces of 1 GiB: 2.5 GiB goes in
        // as 1, 1 and 0.5, and the running value links them.
        const std::size_t piece = std::min<std::size_t>(size - at, std::size_t{1} << 30);
        crc = crc32(crc, bytes + at, static_cast<uInt>(piece));
        at += piece;
    }
    return static_cast<uint32_t>(crc);
}

// Owns a decoded object until it is handed over.
struct ObjectGuard {
    unsigned char* object = nullptr;
    const JMIF_DESIGN* design = nullptr;
    ~ObjectGuard()
    {
        if (object == nullptr)
            return;
        // Lists, texts and contents are reached through pointers in the object, so they go before
        // the object itself. This also works on a partly filled object, whose unread fields are
        // null.
        ReleaseContents(object, design, nullptr);
        hk::Release(object, JTST_OBJECTS);
    }
};

} // namespace

// Writes the outputs only on success. Malformed input returns false with a problem text, and a
// failed allocation throws std::bad_alloc; the local owners clean up either way.
bool DecodeBytes(const unsigned char* bytes, std::size_t size, unsigned char** object, JMIF_DESIGN** design,
                 std::string& problem)
{
    Reader r(bytes, size, problem);
    // Compares only as many bytes as there are, so an input that begins correctly but stops within
    // the magic counts as truncated, not as bad magic.
    const std::size_t magicPresent = std::min(size, sizeof format::kMagic);
    if (std::memcmp(bytes, format::kMagic, magicPresent) != 0)
        return r.Problem("bad magic");
    if (!r.Need(sizeof format::kMagic))
        return false;
    r.Skip(sizeof format::kMagic);
    uint32_t version = 0;
    if (!r.U32(version))
        return false;
    if (version != format::kVersion)
        return r.Problem("unsupported version %" PRIu32, version);

    DesignTable table;
    if (!ReadDesigns(r, table))
        return false;
    // A design can refer only to earlier ones, so the one that contains all others has to be last.
    const JMIF_DESIGN* root = table.designs.back();
    // One stored form per object: every design used, in the order the writer puts them.
    const std::vector<const JMIF_DESIGN*> order = TreeOrder(root);
    // Fewer designs in the tree than in the table means that some are never reached from the root;
    // the search finds the first to name it. After this, indexing order by table position is in
    // range.
    if (order.size() < table.designs.size()) {
        for (const JMIF_DESIGN* d : table.designs)
            if (std::find(order.begin(), order.end(), d) == order.end())
                return r.Problem("design %s is not used by the object", Utf8(d->body->name).c_str());
    }
    for (std::size_t i = 0; i < table.designs.size(); ++i) {
        if (order[i] != table.designs[i])
            return r.Problem("design %s is out of order", Utf8(table.designs[i]->body->name).c_str());
    }
    // Establishes the budget's starting condition and keeps a short input with a large root design
    // from causing the allocation below.
    if (table.minimum.at(root) > r.DataLeft())
        return r.Problem("truncated at byte %zu", size);

    // Declared after the table so that it is destroyed first: its destructor still needs the
    // designs to find what to release.
    ObjectGuard guard;
    guard.design = root;
    guard.object =
        static_cast<unsigned char*>(hk::Allocate(1, static_cast<std::size_t>(root->body->objectSize), JTST_OBJECTS));
    if (guard.object == nullptr)
        throw std::bad_alloc();
    DataReader data(r, table, table.minimum.at(root));
    if (!data.Read(guard.object, root))
        return false;

    if (r.Left() < format::kChecksumSize)
        return r.Problem("truncated at byte %zu", size);
    if (r.Left() > format::kChecksumSize)
        return r.Problem("%zu bytes after the object", r.Left() - format::kChecksumSize);
    // Taken before the stored checksum is read, so the sum covers everything from the magic to the
    // last data byte but not itself.
    const std::size_t end = r.Position();
    uint32_t stored = 0;
    r.U32(stored);
    if (stored != Checksum(bytes, end))
        return r.Problem("checksum mismatch");

    // Hand over: the last design carries every other one.
    JMIF_DESIGN* top = table.designs.back();
    // The root leaves the list first so that it doesn't carry itself. Once the table is empty, its
    // destructor deletes nothing, and the caller has only the root design to keep track of.
    table.designs.pop_back();
    top->body->carried = std::move(table.designs);
    table.designs.clear();
    for (JMIF_DESIGN* carried : top->body->carried)
        carried->body->carrier = top;
    *design = top;
    *object = guard.object;
    // Ends the guard's ownership; otherwise the object just handed out would be released on
    // return.
    guard.object = nullptr;
    return true;
}

// Clears both outputs before decoding, so they are null after a decoding failure, and turns the
// problem text into a report.
bool Decode(const unsigned char* bytes, std::size_t size, unsigned char** object, JMIF_DESIGN** design,
            Jerr_ErrorReport** err)
{
    constexpr const char* kDecode = "jmif_ObjectDecode";
    if (object == nullptr || design == nullptr || (bytes == nullptr && size > 0)) {
        HK_FAIL(err, kDecode, "Args");
        return false;
    }
    *object = nullptr;
    *design = nullptr;
    std::string problem;
    // Stands in for a null pointer with size 0, because memcmp must not be given null. Such input
    // then fails as truncated at byte 0.
    static const unsigned char kNothing = 0;
    if (DecodeBytes(bytes != nullptr ? bytes : &kNothing, size, object, design, problem))
        return true;
    HK_FAIL(err, kDecode, problem.c_str());
    return false;
}

} // namespace hk::mif

extern "C" {

JHK_API int32_t jmif_ObjectDecode(const unsigned char* bytes, size_t size, unsigned char** object, JMIF_DESIGN** design,
                                  Jerr_ErrorReport** err)
{
    const hk::Call call{JTST_jmif_ObjectDecode, bytes, nullptr, static_cast<int64_t>(size), 0};
    // Shows whether Entry ran the body at all; the result can't tell, as -1 also stands for an
    // ordinary decoding failure.
    bool admitted = false;
    const int32_t result = hk::Entry("jmif_ObjectDecode", call, err, int32_t{-1}, [&] {
        admitted = true;
        return hk::mif::Decode(bytes, size, object, design, err) ? int32_t{0} : int32_t{-1};
    });
    if (!admitted) {
        // A faulted call clears the outputs too, so that it leaves no stale pointer in them.
        hk::mif::ClearOutputs(object, design);
    }
    return result;
}

} // extern "C"
