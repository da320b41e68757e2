#include <cstring>

#include "jmif/Design.h"
#include "jmif/Mif.h"
#include "support/Support.h"

namespace hk::mif {

namespace {

constexpr const char* kAllocate = "jmif_ObjectAllocate";
constexpr const char* kCopy = "jmif_ObjectCopy";
constexpr const char* kFree = "jmif_ObjectFree";

// Collects the first problem of a release; later ones add nothing the caller could act on.
struct ReleaseState {
    // May be null: CopyContents cleans up without reporting.
    Jerr_ErrorReport** err;
    const char* function;
    // Serves both as the result of the walk and as the mark that nothing has been reported yet.
    bool ok = true;
};

// The message arguments sit inside the if, so names are converted to UTF-8 for the first problem
// alone.
#define RELEASE_PROBLEM(state, ...)                                                                                    \
    do {                                                                                                               \
        if ((state).ok)                                                                                                \
            HK_FAILF((state).err, (state).function, __VA_ARGS__);                                                      \
        (state).ok = false;                                                                                            \
    } while (false)

void ReleaseItems(unsigned char* object, const JMIF_DESIGN* design, ReleaseState& state);

// Releases one heap block hung into an object; one that is not live is reported and left alone.
void ReleaseHeapBlock(void* block, const DesignItem& item, ReleaseState& state)
{
    if (block == nullptr)
        return;
    if (!hk::Release(block, JTST_HEAP_BLOCKS))
        RELEASE_PROBLEM(state, "the array of %s is not a heap block", Utf8(item.name).c_str());
}

void ReleaseList(Jmif_List& list, const DesignItem& item, ReleaseState& state)
{
    if (list.count < 0) {
        RELEASE_PROBLEM(state, "list %s has a negative count %d", Utf8(item.name).c_str(), list.count);
        ReleaseHeapBlock(list.elements, item, state);
    } else if (list.count > 0 && list.elements == nullptr) {
        RELEASE_PROBLEM(state, "list %s has %d elements and no array", Utf8(item.name).c_str(), list.count);
    } else if (list.elements != nullptr) {
        if (!hk::TakeBlock(list.elements, JTST_HEAP_BLOCKS)) {
            // Walking a block that is not ours could read anything.
            hk::CountMisuse();
            RELEASE_PROBLEM(state, "the array of %s is not a heap block", Utf8(item.name).c_str());
        } else {
            const std::size_t size = static_cast<std::size_t>(item.nested->body->objectSize);
            for (int32_t i = 0; i < list.count; ++i)
                ReleaseItems(list.elements + static_cast<std::size_t>(i) * size, item.nested, state);
            hk::FreeTaken(list.elements, JTST_HEAP_BLOCKS);
        }
    }
    list = Jmif_List{};
}

void ReleaseItems(unsigned char* object, const JMIF_DESIGN* design, ReleaseState& state)
{
    for (const DesignItem& item : design->body->items) {
        unsigned char* at = object + item.offset;
        switch (item.code) {
        case JMIF_ITEM_OBJECT:
            // An embedded object lies inside its parent's memory, so its items are released but
            // there is no block of its own.
            ReleaseItems(at, item.nested, state);
            break;
        case JMIF_ITEM_LIST:
            ReleaseList(*reinterpret_cast<Jmif_List*>(at), item, state);
            break;
        case JMIF_ITEM_TEXT: {
            auto& text = *reinterpret_cast<Jmif_Text*>(at);
            ReleaseHeapBlock(text.chars, item, state);
            text = Jmif_Text{};
            break;
        }
        case JMIF_ITEM_CONTENTS: {
            auto& contents = *reinterpret_cast<Jmif_Contents*>(at);
            ReleaseHeapBlock(contents.bytes, item, state);
            contents = Jmif_Contents{};
            break;
        }
        // A double holds no block, so there is nothing to release.
        default:
            break;
        }
    }
}

bool CopyItems(unsigned char* dst, const unsigned char* src, const JMIF_DESIGN* design, Jerr_ErrorReport** err);

// Copies the array and, element by element, all it reaches. dst must be zero-filled; a source with
// count 0 leaves it that way, even if the source has an array.
bool CopyList(Jmif_List& dst, const Jmif_List& src, const DesignItem& item, Jerr_ErrorReport** err)
{
    if (src.count < 0) {
        HK_FAILF(err, kCopy, "list %s has a negative count %d", Utf8(item.name).c_str(), src.count);
        return false;
    }
    if (src.count == 0)
        return true;
    if (src.elements == nullptr) {
        HK_FAILF(err, kCopy, "list %s has %d elements and no array", Utf8(item.name).c_str(), src.count);
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(item.nested->body->objectSize);
    // Zero-filled elements are what make a partial copy releasable. If element 2 of 5 fails, 0 and
    // 1 are complete, 2 is partly filled and 3 and 4 are zero, and the release can walk all 5.
    auto* elements =
        static_cast<unsigned char*>(hk::Allocate(static_cast<std::size_t>(src.count), size, JTST_HEAP_BLOCKS));
    if (elements == nullptr) {
        HK_FAIL(err, kCopy, "No memory");
        return false;
    }
    // Hung in at once, so that a failure further down is released with the rest.
    dst.count = src.count;
    dst.elements = elements;
    for (int32_t i = 0; i < src.count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * size;
        if (!CopyItems(elements + at, src.elements + at, item.nested, err))
            return false;
    }
    return true;
}

// Keeps the difference between no text and an empty one: a null array stays null, while an array
// of length 0 is copied as a lone terminator.
bool CopyText(Jmif_Text& dst, const Jmif_Text& src, const DesignItem& item, Jerr_ErrorReport** err)
{
    if (src.length < 0) {
        HK_FAILF(err, kCopy, "text %s has a negative length %d", Utf8(item.name).c_str(), src.length);
        return false;
    }
    if (src.chars == nullptr) {
        if (src.length > 0) {
            HK_FAILF(err, kCopy, "text %s has %d characters and no array", Utf8(item.name).c_str(), src.length);
            return false;
        }
        return true;
    }
    // The source's length is used as it stands, so zero units within the text are copied too.
    return TextSetN(&dst, src.chars, static_cast<std::size_t>(src.length), err);
}

bool CopyContentsItem(Jmif_Contents& dst, const Jmif_Contents& src, const DesignItem& item, Jerr_ErrorReport** err)
{
    if (src.size < 0 || (src.size > 0 && src.bytes == nullptr)) {
        HK_FAILF(err, kCopy, "contents %s has %lld bytes and %s", Utf8(item.name).c_str(),
                 static_cast<long long>(src.size), src.bytes == nullptr ? "no array" : "a negative size");
        return false;
    }
    // A failure in here is reported under the setter's function name, not under kCopy.
    return ContentsSet(&dst, src.bytes, src.size, err);
}

// Both objects must have the layout of this design, because each item is found at the same offset
// in src and dst. Returns at the first failure and leaves cleaning up to CopyContents, so the
// nested calls release nothing themselves.
bool CopyItems(unsigned char* dst, const unsigned char* src, const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    for (const DesignItem& item : design->body->items) {
        unsigned char* to = dst + item.offset;
        const unsigned char* from = src + item.offset;
        bool ok = true;
        switch (item.code) {
        case JMIF_ITEM_OBJECT:
            ok = CopyItems(to, from, item.nested, err);
            break;
        case JMIF_ITEM_DOUBLE:
            // Copied as bytes, so the bit pattern survives exactly, NaN payloads included.
            std::memcpy(to, from, 8);
            break;
        case JMIF_ITEM_LIST:
            ok = CopyList(*reinterpret_cast<Jmif_List*>(to), *reinterpret_cast<const Jmif_List*>(from), item, err);
            break;
        case JMIF_ITEM_TEXT:
            ok = CopyText(*reinterpret_cast<Jmif_Text*>(to), *reinterpret_cast<const Jmif_Text*>(from), item, err);
            break;
        case JMIF_ITEM_CONTENTS:
            ok = CopyContentsItem(*reinterpret_cast<Jmif_Contents*>(to), *reinterpret_cast<const Jmif_Contents*>(from),
                                  item, err);
            break;
        default:
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// The block is counted under JTST_OBJECTS, unlike the blocks hung into it, and ObjectFree has to
// release it under that same kind.
unsigned char* ObjectAllocate(const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    if (!IsLiveDesign(design)) {
        HK_FAIL(err, kAllocate, "not a live design");
        return nullptr;
    }
    auto* object =
        static_cast<unsigned char*>(hk::Allocate(1, static_cast<std::size_t>(design->body->objectSize), JTST_OBJECTS));
    if (object == nullptr)
        HK_FAIL(err, kAllocate, "No memory");
    return object;
}

// Neither the design nor the pointers are checked here; ObjectCopy does that before it calls.
bool CopyContents(unsigned char* dst, const unsigned char* src, const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    if (CopyItems(dst, src, design, err))
        return true;
    // The copy has already reported its failure, so the release gets a null err and can't disturb
    // that report.
    ReleaseState state{nullptr, kCopy};
    ReleaseItems(dst, design, state);
    return false;
}

unsigned char* ObjectCopy(const unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    if (!IsLiveDesign(design)) {
        HK_FAIL(err, kCopy, "not a live design");
        return nullptr;
    }
    if (object == nullptr) {
        HK_FAIL(err, kCopy, "no object");
        return nullptr;
    }
    auto* copy =
        static_cast<unsigned char*>(hk::Allocate(1, static_cast<std::size_t>(design->body->objectSize), JTST_OBJECTS));
    if (copy == nullptr) {
        HK_FAIL(err, kCopy, "No memory");
        return nullptr;
    }
    if (!CopyContents(copy, object, design, err)) {
        // CopyContents has released everything the copy reached, which leaves just the outer
        // block.
        hk::Release(copy, JTST_OBJECTS);
        return nullptr;
    }
    return copy;
}

// For objects whose memory belongs to something else. The design must be live, as it is read
// without a check.
bool ReleaseContents(unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    ReleaseState state{err, kFree};
    ReleaseItems(object, design, state);
    return state.ok;
}

// Null, or a pointer to null, counts as success. Otherwise the caller's pointer is cleared before
// any check, so it ends up null even when false is returned.
bool ObjectFree(unsigned char** object, const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    if (object == nullptr || *object == nullptr)
        return true;
    unsigned char* block = *object;
    *object = nullptr;
    // Both kinds are accepted, and the one found is kept for the release at the end so that the
    // block is taken off the right count.
    Jtst_Resource kind = hk::BlockKind(block);
    if (kind != JTST_OBJECTS && kind != JTST_HEAP_BLOCKS) {
        hk::CountMisuse();
        HK_FAIL(err, kFree, "not a live object");
        return false;
    }
    bool ok = true;
    if (IsLiveDesign(design)) {
        ok = ReleaseContents(block, design, err);
    } else {
        // Without its design nothing beyond the object's own block can be found.
        HK_FAIL(err, kFree, "not a live design");
        ok = false;
    }
    // Comes last because the item pointers were read from this block, and runs even after problems
    // so that the object itself is not kept.
    hk::Release(block, kind);
    return ok;
}

bool ListAllocate(Jmif_List* list, int32_t count, const JMIF_DESIGN* elementDesign, Jerr_ErrorReport** err)
{
    constexpr const char* kList = "jmif_ListAllocate";
    if (list == nullptr || !IsLiveDesign(elementDesign)) {
        HK_FAIL(err, kList, "Args");
        return false;
    }
    // Filling a list that already has an array would lose the only pointer to it.
    if (list->elements != nullptr || list->count != 0) {
        HK_FAIL(err, kList, "the list is not empty");
        return false;
    }
    if (count < 0) {
        HK_FAILF(err, kList, "negative count %d", count);
        return false;
    }
    // An empty list has no array, the same form that copying and releasing leave behind.
    if (count == 0)
        return true;
    auto* elements = static_cast<unsigned char*>(hk::Allocate(
        static_cast<std::size_t>(count), static_cast<std::size_t>(elementDesign->body->objectSize), JTST_HEAP_BLOCKS));
    if (elements == nullptr) {
        HK_FAIL(err, kList, "No memory");
        return false;
    }
    // Set once the memory is there, so a failure leaves the list empty. The zero-filled elements
    // hold no blocks yet, so the list can be released right away or filled item by item.
    list->count = count;
    list->elements = elements;
    return true;
}

} // namespace hk::mif

extern "C" {

JHK_API unsigned char* jmif_ObjectAllocate(const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    return hk::Entry("jmif_ObjectAllocate", {JTST_jmif_ObjectAllocate, design, nullptr, 0, 0}, err,
                     static_cast<unsigned char*>(nullptr), [&] { return hk::mif::ObjectAllocate(design, err); });
}

JHK_API unsigned char* jmif_ObjectCopy(const unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    return hk::Entry("jmif_ObjectCopy", {JTST_jmif_ObjectCopy, object, design, 0, 0}, err,
                     static_cast<unsigned char*>(nullptr), [&] { return hk::mif::ObjectCopy(object, design, err); });
}

JHK_API void jmif_ObjectFree(unsigned char** object, const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    // A release: an injected fault may add its report but never keeps the object alive.
    const hk::Call call{JTST_jmif_ObjectFree,   object != nullptr ? *object : nullptr, design, 0, 0,
                        hk::Faults::kReportOnly};
    // ObjectFree's result is dropped, so problems reach the caller through err alone. The call
    // record above reads *object first, because ObjectFree sets it to null.
    hk::Entry("jmif_ObjectFree", call, err, [&] { hk::mif::ObjectFree(object, design, err); });
}

} // extern "C"
