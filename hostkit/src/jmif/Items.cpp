#include <cstring>
#include <limits>
#include <string_view>

#include "jmif/Design.h"
#include "jmif/Mif.h"
#include "support/Support.h"

namespace hk::mif {

namespace {

constexpr const char* kTextSet = "jmif_TextSet";
constexpr const char* kContentsSet = "jmif_ContentsSet";
constexpr const char* kCopyContents = "jmif_MIFObjectCopyContents";

// Releases a block an item already held; one that is not a heap block is refused.
bool Empty(void* block, const char* function, Jerr_ErrorReport** err)
{
    if (block == nullptr)
        return true;
    if (!hk::TakeBlock(block, JTST_HEAP_BLOCKS)) {
        HK_FAIL(err, function, "the item holds a block that is not a heap block");
        return false;
    }
    hk::FreeTaken(block, JTST_HEAP_BLOCKS);
    return true;
}

} // namespace

// The old block goes before the new one is made, so text must not point into the block item holds,
// and running out of memory leaves item empty instead of with its former text.
bool TextSetN(Jmif_Text* item, const Jtxt_Char* text, std::size_t length, Jerr_ErrorReport** err)
{
    if (item == nullptr || (text == nullptr && length > 0)) {
        HK_FAIL(err, kTextSet, "Args");
        return false;
    }
    // The length lives in 32 bits, with room for the terminator.
    if (length >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        HK_FAIL(err, kTextSet, "text too long");
        return false;
    }
    if (!Empty(item->chars, kTextSet, err))
        return false;
    *item = Jmif_Text{};
    // Null gives an item without an array, while a non-null text of length 0 still gets a block
    // holding just the terminator.
    if (text == nullptr)
        return true;
    // The terminator is never written here; it is the last unit of the zero-filled block. For
    // u"ab" the block has 3 units, 4 bytes are copied and the third unit stays 0.
    auto* chars = static_cast<Jtxt_Char*>(hk::Allocate(length + 1, sizeof(Jtxt_Char), JTST_HEAP_BLOCKS));
    if (chars == nullptr) {
        HK_FAIL(err, kTextSet, "No memory");
        return false;
    }
    if (length > 0)
        std::memcpy(chars, text, length * sizeof(Jtxt_Char));
    item->chars = chars;
    item->length = static_cast<int32_t>(length);
    return true;
}

// The text must end in a zero unit, since its length is found by scanning; TextSetN takes text
// without one.
bool TextSet(Jmif_Text* item, const Jtxt_Char* text, Jerr_ErrorReport** err)
{
    const std::size_t length = text != nullptr ? std::u16string_view(text).size() : 0;
    return TextSetN(item, text, length, err);
}

bool ContentsSet(Jmif_Contents* item, const void* bytes, int64_t size, Jerr_ErrorReport** err)
{
    if (item == nullptr || size < 0 || (bytes == nullptr && size > 0)) {
        HK_FAIL(err, kContentsSet, "Args");
        return false;
    }
    if (!Empty(item->bytes, kContentsSet, err))
        return false;
    *item = Jmif_Contents{};
    // Unlike a text, contents of size 0 never get a block, whether bytes is null or not.
    if (size == 0)
        return true;
    auto* copy = static_cast<unsigned char*>(hk::Allocate(static_cast<std::size_t>(size), 1, JTST_HEAP_BLOCKS));
    if (copy == nullptr) {
        HK_FAIL(err, kContentsSet, "No memory");
        return false;
    }
    std::memcpy(copy, bytes, static_cast<std::size_t>(size));
    item->bytes = copy;
    item->size = size;
    return true;
}

bool StringCopy(Jmif_String* dst, const Jmif_String* src, Jerr_ErrorReport** err)
{
    if (dst == nullptr || src == nullptr) {
        HK_FAIL(err, "jmif_JmifStringFromJmifString", "Args");
        return false;
    }
    const Jmif_Text& text = src->string;
    // A negative length has to be caught before the cast to size_t, where -1 would become a huge
    // count.
    if (text.length < 0 || (text.chars == nullptr && text.length > 0)) {
        HK_FAILF(err, "jmif_JmifStringFromJmifString", "text has %d characters and %s", text.length,
                 text.chars == nullptr ? "no array" : "a negative length");
        return false;
    }
    return TextSetN(&dst->string, text.chars, static_cast<std::size_t>(text.chars != nullptr ? text.length : 0), err);
}

// Copies type, dictionary text and bytes in that order and stops at the first failure, whose
// report is the one the caller sees.
bool MIFObjectCopyContents(Jmif_MIFObject* dst, const Jmif_MIFObject* src, Jerr_ErrorReport** err)
{
    if (dst == nullptr || src == nullptr) {
        HK_FAIL(err, kCopyContents, "Args");
        return false;
    }
    bool ok = StringCopy(&dst->type, &src->type, err);
    if (ok) {
        const Jmif_Text& text = src->MIFDictionary;
        if (text.length < 0 || (text.chars == nullptr && text.length > 0)) {
            HK_FAIL(err, kCopyContents, "bad dictionary text");
            ok = false;
        } else {
            ok = TextSetN(&dst->MIFDictionary, text.chars,
                          static_cast<std::size_t>(text.chars != nullptr ? text.length : 0), err);
        }
    }
    if (ok)
        ok = ContentsSet(&dst->MIFObject, src->MIFObject.bytes, src->MIFObject.size, err);
    if (ok)
        return true;
    // Leave dst as it came: empty.
    Empty(dst->type.string.chars, kCopyContents, nullptr);
    // Null is passed for err so that the cleanup can't touch the report of the copy that failed.
    Empty(dst->MIFDictionary.chars, kCopyContents, nullptr);
    Empty(dst->MIFObject.bytes, kCopyContents, nullptr);
    *dst = Jmif_MIFObject{};
    return false;
}

} // namespace hk::mif

extern "C" {

JHK_API void jmif_JmifStringFromJmifString(Jmif_String* dst, const Jmif_String* src)
{
    // No error argument: any planned fault leaves dst as it is.
    const hk::Call call{JTST_jmif_JmifStringFromJmifString, dst, src, 0, 0, hk::Faults::kSilent};
    // The result is dropped and no report is made, so a caller learns of a failure only by looking
    // at dst.
    hk::Entry("jmif_JmifStringFromJmifString", call, nullptr, [&] { hk::mif::StringCopy(dst, src, nullptr); });
}

JHK_API void jmif_MIFObjectCopyContents(Jmif_MIFObject* dst, const Jmif_MIFObject* src, Jerr_ErrorReport** err)
{
    hk::Entry("jmif_MIFObjectCopyContents", {JTST_jmif_MIFObjectCopyContents, dst, src, 0, 0}, err,
              [&] { hk::mif::MIFObjectCopyContents(dst, src, err); });
}

// Returns 0 when the item was set and -1 when it was refused; Entry is given the same -1 as its
// failure value.
JHK_API int32_t jmif_TextSet(Jmif_Text* item, const Jtxt_Char* text, Jerr_ErrorReport** err)
{
    return hk::Entry("jmif_TextSet", {JTST_jmif_TextSet, item, text, 0, 0}, err, int32_t{-1},
                     [&] { return hk::mif::TextSet(item, text, err) ? int32_t{0} : int32_t{-1}; });
}

JHK_API int32_t jmif_ContentsSet(Jmif_Contents* item, const void* bytes, int64_t size, Jerr_ErrorReport** err)
{
    return hk::Entry("jmif_ContentsSet", {JTST_jmif_ContentsSet, item, bytes, size, 0}, err, int32_t{-1},
                     [&] { return hk::mif::ContentsSet(item, bytes, size, err) ? int32_t{0} : int32_t{-1}; });
}

} // extern "C"
