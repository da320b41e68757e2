// Internal to hostkit: self-describing objects for the other services, without the call log and
// the fault plan. Every function reports through err (hk::Fail) and returns a failure value
// (null, false); none of them throws except std::bad_alloc, which the entry helper (hk::Entry) catches.
#ifndef HOSTKIT_JMIF_MIF_H
#define HOSTKIT_JMIF_MIF_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "hostkit/jmif.h"

namespace hk::mif {

// One item entry of a new design, as jmif_DesignCreate reads them.
struct Entry {
    int32_t code = 0;
    const Jtxt_Char* name = nullptr;        // copied into the design
    const JMIF_DESIGN* design = nullptr;    // code 1: the embedded design, made in the same dictionary
    const Jtxt_Char* elementName = nullptr; // code 514: the element design's name, same dictionary
};
inline Entry Embedded(const Jtxt_Char* name, const JMIF_DESIGN* design)
{
    return {JMIF_ITEM_OBJECT, name, design, nullptr};
}
inline Entry Double(const Jtxt_Char* name)
{
    return {JMIF_ITEM_DOUBLE, name, nullptr, nullptr};
}
inline Entry List(const Jtxt_Char* name, const Jtxt_Char* elementName)
{
    return {JMIF_ITEM_LIST, name, nullptr, elementName};
}
inline Entry Contents(const Jtxt_Char* name)
{
    return {JMIF_ITEM_CONTENTS, name, nullptr, nullptr};
}
inline Entry Text(const Jtxt_Char* name)
{
    return {JMIF_ITEM_TEXT, name, nullptr, nullptr};
}

// Fixed limits, shared by design creation and the decoder so that whatever can be made can be
// stored and read back.
inline constexpr int32_t kMaxItems = 4096;      // items of one design
inline constexpr int32_t kMaxNameLength = 4096; // code units of a design or item name
inline constexpr int32_t kMaxDepth = 16;        // designs nested in designs, the outermost counting 1

// ---- Dictionaries ------------------------------------------------------------------------
Jmif_Dictionary* DictionaryCreate(Jerr_ErrorReport** err);
// Releases the dictionary and its designs; null is accepted. False (with a report) when the
// pointer is not a live dictionary, which is then left alone.
bool DictionaryDestroy(Jmif_Dictionary* dictionary, Jerr_ErrorReport** err);
bool IsLiveDictionary(const Jmif_Dictionary* dictionary);
// The design of that name made in the dictionary, or null.
const JMIF_DESIGN* DictionaryFind(const Jmif_Dictionary* dictionary, const Jtxt_Char* name);

// ---- Designs -----------------------------------------------------------------------------
// A new design owned by the dictionary (see jmif_DesignCreate for what is refused).
JMIF_DESIGN* DesignCreate(Jmif_Dictionary* dictionary, const Jtxt_Char* name, std::span<const Entry> entries,
                          Jerr_ErrorReport** err);
inline JMIF_DESIGN* DesignCreate(Jmif_Dictionary* dictionary, const Jtxt_Char* name,
                                 std::initializer_list<Entry> entries, Jerr_ErrorReport** err)
{
    return DesignCreate(dictionary, name, std::span<const Entry>(entries.begin(), entries.size()), err);
}
// A standalone deep copy owned by the caller (released with DesignDestroy); a design named
// several times in the tree is copied once and shared inside the copy.
JMIF_DESIGN* DesignCopy(const JMIF_DESIGN* design, Jerr_ErrorReport** err);
// Releases a standalone design with the designs it carries. A design owned by a dictionary or
// carried by another design is left alone (true, no report). False with a report for a pointer
// that is not a live design.
bool DesignDestroy(JMIF_DESIGN* design, Jerr_ErrorReport** err);
bool IsLiveDesign(const JMIF_DESIGN* design);
// True when the design belongs to no dictionary and no other design.
bool IsStandalone(const JMIF_DESIGN* design);

// Layout queries; the design must be live. Bad item numbers give 0 or null.
int32_t ObjectSize(const JMIF_DESIGN* design);
int32_t ItemCount(const JMIF_DESIGN* design);
int32_t ItemCode(const JMIF_DESIGN* design, int32_t item);
const Jtxt_Char* ItemName(const JMIF_DESIGN* design, int32_t item);
int32_t ItemOffset(const JMIF_DESIGN* design, int32_t item);
const JMIF_DESIGN* ItemDesign(const JMIF_DESIGN* design, int32_t item);
// The index of the item of that name, or -1.
int32_t FindItem(const JMIF_DESIGN* design, const Jtxt_Char* name);

// ---- Objects -----------------------------------------------------------------------------
// A zero-filled object counted as an object.
unsigned char* ObjectAllocate(const JMIF_DESIGN* design, Jerr_ErrorReport** err);
// A deep copy counted as an object; a failure part-way releases what was copied.
unsigned char* ObjectCopy(const unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err);
// Deep-copies what src reaches into dst (size of the design, zero-filled). On failure dst is
// emptied again (zero-filled, nothing reachable from it).
bool CopyContents(unsigned char* dst, const unsigned char* src, const JMIF_DESIGN* design, Jerr_ErrorReport** err);
// Releases *object (an object, or a jmsc_HeapCalloc block) and all it reaches; sets *object to
// null. Problems found on the way are reported (false) and the rest is still released.
bool ObjectFree(unsigned char** object, const JMIF_DESIGN* design, Jerr_ErrorReport** err);
// Releases everything object reaches but not the object's own block, and zero-fills it.
bool ReleaseContents(unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err);

// Gives an empty list `count` zero-filled elements of the element design's size (a heap block).
bool ListAllocate(Jmif_List* list, int32_t count, const JMIF_DESIGN* elementDesign, Jerr_ErrorReport** err);

// ---- Items -------------------------------------------------------------------------------
// Sets a text item to a copy of text (null gives an empty item). A block it held is released.
bool TextSet(Jmif_Text* item, const Jtxt_Char* text, Jerr_ErrorReport** err);
bool TextSetN(Jmif_Text* item, const Jtxt_Char* text, std::size_t length, Jerr_ErrorReport** err);
// Sets a contents item to a copy of size bytes. A block it held is released.
bool ContentsSet(Jmif_Contents* item, const void* bytes, int64_t size, Jerr_ErrorReport** err);
// Copies src's text into dst, which must be empty. No memory leaves dst empty (false).
bool StringCopy(Jmif_String* dst, const Jmif_String* src, Jerr_ErrorReport** err);
// Deep copy of an embedded object into a zero-filled dst; on failure dst is empty again.
bool MIFObjectCopyContents(Jmif_MIFObject* dst, const Jmif_MIFObject* src, Jerr_ErrorReport** err);

// ---- Storage -----------------------------------------------------------------------------
// The byte string of the object with its design (see jmif.h); reports name `function`.
bool Encode(const unsigned char* object, const JMIF_DESIGN* design, std::vector<unsigned char>& out,
            Jerr_ErrorReport** err, const char* function = "jmif_ObjectEncode");
// Rebuilds a standalone design (owned by the caller, DesignDestroy) and an object of it (owned by
// the caller, ObjectFree). On failure both stay null.
bool Decode(const unsigned char* bytes, std::size_t size, unsigned char** object, JMIF_DESIGN** design,
            Jerr_ErrorReport** err);
bool Store(const char* path, const unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err);
bool Load(const char* path, unsigned char** object, JMIF_DESIGN** design, Jerr_ErrorReport** err);
// Nulls whichever of the two outputs is given.
inline void ClearOutputs(unsigned char** object, JMIF_DESIGN** design)
{
    if (object != nullptr) {
        *object = nullptr;
    }
    if (design != nullptr) {
        *design = nullptr;
    }
}

} // namespace hk::mif

#endif
