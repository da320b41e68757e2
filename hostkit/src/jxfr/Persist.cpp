// Persistence as a "Jxfr_XForm" self-describing object: the titles as a list of Jmif_String, the
// steps as a list of Jmif_MIFObject, one embedded object per step (layout in StepFormat.h).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jmif/Design.h"
#include "jmif/Mif.h"
#include "jmif/Shape.h"
#include "jtxt/Text.h"
#include "jxfr/StepFormat.h"
#include "jxfr/XForm.h"
#include "support/Support.h"

using hk::xfr::Step;
using hk::xfr::StepLayout;
using hk::xfr::StepsOf;

namespace {

constexpr const char* kToMIFable = "jxfr_XFormConvertToMIFable";
constexpr const char* kFromMIFable = "jxfr_XFormConvertFromMIFable";

// Writing and reading share these names. MakeDesigns creates the designs under them, and Read
// refuses a design whose name differs from kXFormDesign, so changing that one makes objects
// persisted under the old name unreadable.
constexpr const Jtxt_Char* kStringDesign = u"Jmif_String";
constexpr const Jtxt_Char* kMIFObjectDesign = u"Jmif_MIFObject";
constexpr const Jtxt_Char* kXFormDesign = u"Jxfr_XForm";

// Both limits are inclusive: Read accepts a count of 1048576 and refuses 1048577. They are tested
// before the vectors in Read are sized from the counts.
constexpr int32_t kMaxSteps = 1 << 20;
constexpr int32_t kMaxTitles = 1 << 20;

// The three designs of the persisted form, in a dictionary that lives for one call.
struct Designs {
    // Pass this struct by reference only, since a copy would run its own destructor on the same
    // dictionary.
    Jmif_Dictionary* dictionary = nullptr; // owned
    const JMIF_DESIGN* string = nullptr;   // owned by the dictionary
    const JMIF_DESIGN* mifObject = nullptr;
    const JMIF_DESIGN* xform = nullptr;
    // Runs on each return path of the convert call once the struct exists, including those where
    // MakeDesigns stopped halfway. The null report means that nothing said here can replace an
    // error already being returned.
    ~Designs() { hk::mif::DictionaryDestroy(dictionary, nullptr); }
};

// Builds from the inside out: the string design has to exist first because the object design
// embeds it by pointer. On failure the designs made so far stay in the dictionary, and the
// destructor of Designs disposes of them.
bool MakeDesigns(Designs& d, Jerr_ErrorReport** err)
{
    namespace m = hk::mif;
    d.dictionary = m::DictionaryCreate(err);
    if (d.dictionary == nullptr) {
        return false;
    }
    d.string = m::DesignCreate(d.dictionary, kStringDesign, {m::Text(u"string")}, err);
    if (d.string == nullptr) {
        return false;
    }
    // The three items have the names, kinds and order of kMIFObjectItems, which the reader checks
    // against. Change both together, or objects written here will no longer match the shape
    // expected on reading.
    d.mifObject =
        m::DesignCreate(d.dictionary, kMIFObjectDesign,
                        {m::Embedded(u"type", d.string), m::Text(u"MIFDictionary"), m::Contents(u"MIFObject")}, err);
    if (d.mifObject == nullptr) {
        return false;
    }
    // Unlike the embedded type above, a list refers to its element design by name, so the two
    // names must be those just created in this dictionary.
    d.xform = m::DesignCreate(d.dictionary, kXFormDesign,
                              {m::List(u"titleList", kStringDesign), m::List(u"xFormList", kMIFObjectDesign)}, err);
    return d.xform != nullptr;
}

// The item must exist in the design, because the index found goes on to ItemOffset unchecked. That
// holds for the design MakeDesigns builds; a design handed in from outside goes through
// CheckPersistedLayout instead.
Jmif_List* ListAt(unsigned char* object, const JMIF_DESIGN* design, const Jtxt_Char* item)
{
    return reinterpret_cast<Jmif_List*>(object + hk::mif::ItemOffset(design, hk::mif::FindItem(design, item)));
}

// Fills a zero-filled Jxfr_XForm object from the transform.
bool Fill(unsigned char* object, const Designs& d, const jxfr_XForm* xform, Jerr_ErrorReport** err)
{
    Jmif_List* titles = ListAt(object, d.xform, u"titleList");
    const int32_t titleCount = hk::xfr::TitleCount(xform);
    if (!hk::mif::ListAllocate(titles, titleCount, d.string, err)) {
        return false;
    }
    // The cast relies on the elements, allocated under the string design, being laid out like the
    // C struct Jmif_String. The same holds for the Jmif_MIFObject cast below.
    auto* titleElements = reinterpret_cast<Jmif_String*>(titles->elements);
    for (int32_t i = 0; i < titleCount; ++i) {
        // A failure leaves the object partly filled; the caller frees it under the same design.
        if (!hk::mif::TextSet(&titleElements[i].string, hk::xfr::TitleAt(xform, i), err)) {
            return false;
        }
    }
    Jmif_List* steps = ListAt(object, d.xform, u"xFormList");
    if (!hk::mif::ListAllocate(steps, xform->stepCount, d.mifObject, err)) {
        return false;
    }
    auto* stepElements = reinterpret_cast<Jmif_MIFObject*>(steps->elements);
    // One buffer serves all steps; assign resizes and clears it for the step at hand.
    std::vector<unsigned char> bytes;
    const std::vector<Step> stored = StepsOf(xform);
    for (int32_t i = 0; i < xform->stepCount; ++i) {
        const Step& step = stored[static_cast<std::size_t>(i)];
        const StepLayout& layout = hk::xfr::LayoutOf(step);
        // Eight bytes per double: an affine step has 6 coefficients and takes 48 bytes, while a
        // polynomial of order 3 with an inverse set has 4 times 10 and takes 320.
        bytes.assign(static_cast<std::size_t>(layout.doubles) * 8, 0);
        hk::xfr::EncodeStep(step, layout, bytes.data());
        Jmif_MIFObject& e = stepElements[i];
        // The three parts have to come from the same layout, since the reader looks the layout up
        // by type and dictionary text and then demands exactly the contents size it implies.
        if (!hk::mif::TextSet(&e.type.string, layout.type, err) ||
            !hk::mif::TextSetN(&e.MIFDictionary, layout.dictionary.data(), layout.dictionary.size(), err) ||
            !hk::mif::ContentsSet(&e.MIFObject, bytes.data(), static_cast<int64_t>(bytes.size()), err)) {
            return false;
        }
    }
    return true;
}

// ---- Reading -------------------------------------------------------------------------------

bool NameIs(const JMIF_DESIGN* design, std::u16string_view name)
{
    // Compares the characters rather than the pointers, so a design from another dictionary
    // matches too. A null design or a design without a name does not match.
    return design != nullptr && design->name != nullptr && std::u16string_view(design->name) == name;
}

// The element records as the decoder reads them: each title as a Jmif_String, each step as a
// Jmif_MIFObject whose embedded type is a Jmif_String too.
constexpr hk::mif::ItemShape kStringItems[] = {
    {JMIF_ITEM_TEXT, u"string", static_cast<int32_t>(offsetof(Jmif_String, string)), nullptr}};
// Size and offsets are taken from the C struct itself, so the check follows the struct if its
// layout changes.
constexpr hk::mif::DesignShape kStringShape{kStringDesign, static_cast<int32_t>(sizeof(Jmif_String)), kStringItems};
constexpr hk::mif::ItemShape kMIFObjectItems[] = {
    {JMIF_ITEM_OBJECT, u"type", static_cast<int32_t>(offsetof(Jmif_MIFObject, type)), &kStringShape},
    {JMIF_ITEM_TEXT, u"MIFDictionary", static_cast<int32_t>(offsetof(Jmif_MIFObject, MIFDictionary)), nullptr},
    {JMIF_ITEM_CONTENTS, u"MIFObject", static_cast<int32_t>(offsetof(Jmif_MIFObject, MIFObject)), nullptr}};
constexpr hk::mif::DesignShape kMIFObjectShape{kMIFObjectDesign, static_cast<int32_t>(sizeof(Jmif_MIFObject)),
                                               kMIFObjectItems};

// The two lists may lie anywhere in the design, since they are found by name; their element
// designs must lay their objects out exactly as the records they are read through.
bool CheckPersistedLayout(const JMIF_DESIGN* design, int32_t& titleOffset, int32_t& stepOffset)
{
    namespace m = hk::mif;
    // A negative index means that the item is absent. The tests run left to right, so ItemCode is
    // asked only about items that were found, and ItemDesign below only about lists.
    const int32_t titles = m::FindItem(design, u"titleList");
    const int32_t steps = m::FindItem(design, u"xFormList");
    if (titles < 0 || steps < 0 || m::ItemCode(design, titles) != JMIF_ITEM_LIST ||
        m::ItemCode(design, steps) != JMIF_ITEM_LIST) {
        return false;
    }
    // Read casts the list elements straight to the C records. Without this comparison, an element
    // design with other offsets or another size would have its bytes taken for the wrong fields.
    if (!m::HasShape(m::ItemDesign(design, titles), kStringShape) ||
        !m::HasShape(m::ItemDesign(design, steps), kMIFObjectShape)) {
        return false;
    }
    titleOffset = m::ItemOffset(design, titles);
    stepOffset = m::ItemOffset(design, steps);
    return true;
}

// The design must be live. A layout found sound is kept in the design, so that it is checked
// once per design rather than once per transform.
bool HasPersistedLayout(const JMIF_DESIGN* design, int32_t& titleOffset, int32_t& stepOffset)
{
    // One 64-bit value holds both offsets, the title offset in the upper half and the step offset
    // in the lower; a negative value means nothing is kept yet. Offsets 16 and 0 are kept as
    // 68719476736, and the shift and mask give 16 and 0 back. Because both travel in a single
    // atomic load, a reader cannot see one without the other, and relaxed order is enough.
    const int64_t kept = design->body->xformListOffsets.load(std::memory_order_relaxed);
    if (kept >= 0) {
        titleOffset = static_cast<int32_t>(kept >> 32);
        stepOffset = static_cast<int32_t>(kept & 0xffffffff);
        return true;
    }
    if (!CheckPersistedLayout(design, titleOffset, stepOffset)) {
        return false;
    }
    // The step offset goes through uint32_t so that widening it cannot spread a sign into the
    // upper half. Threads that get here together derive the same value from the same design, so it
    // does not matter whose store comes last.
    design->body->xformListOffsets.store(static_cast<int64_t>(titleOffset) << 32 | static_cast<uint32_t>(stepOffset),
                                         std::memory_order_relaxed);
    return true;
}

// A text item as a view; false when it is malformed (negative length, characters missing).
bool TextView(const Jmif_Text& text, std::u16string_view& view)
{
    // A length of zero is valid even with null characters and gives an empty view. The view points
    // into the text and copies nothing, so the object must outlive it.
    if (text.length < 0 || (text.length > 0 && text.chars == nullptr)) {
        return false;
    }
    view = text.length == 0 ? std::u16string_view()
                            : std::u16string_view(text.chars, static_cast<std::size_t>(text.length));
    return true;
}

// A list item's elements; false when the count is negative or the elements are missing.
bool ListOk(const Jmif_List& list)
{
    // An empty list may have null elements. Read then treats the two lists differently: no titles
    // is fine, no steps is an error.
    return list.count >= 0 && (list.count == 0 || list.elements != nullptr);
}

// Quoted UTF-8 of a text for a message, cut short when long.
std::string Shown(std::u16string_view text)
{
    // Counted in UTF-16 units: 60 are shown whole, 61 become the first 60 and three dots. The
    // piece is copied because the conversion takes a terminated string, which a view does not
    // promise.
    constexpr std::size_t kShown = 60;
    const bool cut = text.size() > kShown;
    const std::u16string shown(text.substr(0, kShown));
    std::string out(1, '"');
    out.append(hk::TextToUtf8(shown.c_str()));
    out.append(cut ? "...\"" : "\"");
    return out;
}

// Works in stages, each relying on the one before: the design, then the two list headers, then the
// elements, and only then decoding. Failures return null with a message, and no transform exists
// until all checks have passed.
jxfr_XForm* Read(const unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    if (object == nullptr) {
        HK_FAIL(err, kFromMIFable, "Object is null");
        return nullptr;
    }
    if (design == nullptr) {
        HK_FAIL(err, kFromMIFable, "Design is null");
        return nullptr;
    }
    // Liveness comes before the name and the kept offsets, since both are read through the design
    // pointer.
    if (!hk::mif::IsLiveDesign(design)) {
        HK_FAIL(err, kFromMIFable, "Design is not a live design");
        return nullptr;
    }
    if (!NameIs(design, kXFormDesign)) {
        HK_FAILF(err, kFromMIFable, "Design %s is not Jxfr_XForm",
                 design->name != nullptr ? Shown(design->name).c_str() : "without a name");
        return nullptr;
    }
    int32_t titleOffset = 0;
    int32_t stepOffset = 0;
    if (!HasPersistedLayout(design, titleOffset, stepOffset)) {
        HK_FAIL(err, kFromMIFable,
                "Design Jxfr_XForm does not hold titleList (Jmif_String) and xFormList (Jmif_MIFObject) as expected");
        return nullptr;
    }
    const auto& titleList = *reinterpret_cast<const Jmif_List*>(object + titleOffset);
    const auto& stepList = *reinterpret_cast<const Jmif_List*>(object + stepOffset);
    if (!ListOk(titleList)) {
        HK_FAILF(err, kFromMIFable, "titleList is malformed (count %d)", static_cast<int>(titleList.count));
        return nullptr;
    }
    if (!ListOk(stepList)) {
        HK_FAILF(err, kFromMIFable, "xFormList is malformed (count %d)", static_cast<int>(stepList.count));
        return nullptr;
    }
    if (stepList.count == 0) {
        HK_FAIL(err, kFromMIFable, "xFormList holds no step");
        return nullptr;
    }
    // No real transform comes near these; a count beyond them is damage, and refusing it keeps a
    // damaged object from asking for gigabytes.
    if (titleList.count > kMaxTitles) {
        HK_FAILF(err, kFromMIFable, "titleList holds %d titles, more than %d", static_cast<int>(titleList.count),
                 static_cast<int>(kMaxTitles));
        return nullptr;
    }
    if (stepList.count > kMaxSteps) {
        HK_FAILF(err, kFromMIFable, "xFormList holds %d steps, more than %d", static_cast<int>(stepList.count),
                 static_cast<int>(kMaxSteps));
        return nullptr;
    }

    // Every title and every embedded object is checked before anything is decoded.
    const auto* titleElements = reinterpret_cast<const Jmif_String*>(titleList.elements);
    std::vector<std::u16string_view> titles(static_cast<std::size_t>(titleList.count));
    for (int32_t i = 0; i < titleList.count; ++i) {
        if (!TextView(titleElements[i].string, titles[static_cast<std::size_t>(i)])) {
            HK_FAILF(err, kFromMIFable, "Title %d is malformed", static_cast<int>(i));
            return nullptr;
        }
    }
    const auto* stepElements = reinterpret_cast<const Jmif_MIFObject*>(stepList.elements);
    std::vector<const StepLayout*> layouts(static_cast<std::size_t>(stepList.count));
    for (int32_t i = 0; i < stepList.count; ++i) {
        const Jmif_MIFObject& e = stepElements[i];
        std::u16string_view type;
        std::u16string_view dictionary;
        if (!TextView(e.type.string, type)) {
            HK_FAILF(err, kFromMIFable, "Step %d: the type text is malformed", static_cast<int>(i));
            return nullptr;
        }
        // Tested apart from the layout lookup so that an unknown type and a known type with the
        // wrong dictionary text get different messages.
        if (!hk::xfr::IsStepType(type)) {
            HK_FAILF(err, kFromMIFable, "Step %d: type %s is not a step design", static_cast<int>(i),
                     Shown(type).c_str());
            return nullptr;
        }
        if (!TextView(e.MIFDictionary, dictionary)) {
            HK_FAILF(err, kFromMIFable, "Step %d: the dictionary text is malformed", static_cast<int>(i));
            return nullptr;
        }
        const StepLayout* layout = hk::xfr::FindLayout(type, dictionary);
        if (layout == nullptr) {
            HK_FAILF(err, kFromMIFable, "Step %d: dictionary text %s is not a layout of %s", static_cast<int>(i),
                     Shown(dictionary).c_str(), Shown(type).c_str());
            return nullptr;
        }
        // The size must match exactly, because DecodeStep is given no length and reads as many
        // doubles as the layout says. For 6 doubles, 47 and 49 bytes are both refused.
        const int64_t expected = static_cast<int64_t>(layout->doubles) * 8;
        if (e.MIFObject.size != expected || e.MIFObject.bytes == nullptr) {
            HK_FAILF(err, kFromMIFable, "Step %d: contents hold %lld bytes where its layout needs %lld",
                     static_cast<int>(i), static_cast<long long>(e.MIFObject.bytes == nullptr ? 0 : e.MIFObject.size),
                     static_cast<long long>(expected));
            return nullptr;
        }
        layouts[static_cast<std::size_t>(i)] = layout;
    }

    std::vector<Step> steps(static_cast<std::size_t>(stepList.count));
    for (int32_t i = 0; i < stepList.count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        hk::xfr::DecodeStep(stepElements[i].MIFObject.bytes, *layouts[at], steps[at]);
    }
    // Titles are appended only if the transform was made. The views in titles still point into the
    // object here, which is why it has to stay unchanged for the whole call.
    jxfr_XForm* xform = hk::xfr::NewXForm(steps);
    if (xform == nullptr || !hk::xfr::AppendTitles(xform, titles)) {
        hk::xfr::FreeXForm(xform);
        HK_FAIL(err, kFromMIFable, "No memory");
        return nullptr;
    }
    return xform;
}

} // namespace

extern "C" {

JHK_API void jxfr_XFormConvertToMIFable(const jxfr_XForm* xform, unsigned char** object, JMIF_DESIGN** design,
                                        Jerr_ErrorReport** err)
{
    // The outputs are cleared on every path, a faulted one included, so that none leaves a stale
    // pointer in them.
    if (object != nullptr) {
        *object = nullptr;
    }
    if (design != nullptr) {
        *design = nullptr;
    }
    hk::Entry(kToMIFable, {JTST_jxfr_XFormConvertToMIFable, xform, nullptr, 0, 0}, err, [&] {
        if (object == nullptr || design == nullptr) {
            HK_FAIL(err, kToMIFable, "Object or design pointer is null");
            return;
        }
        if (!hk::xfr::CheckLive(xform, err, kToMIFable, "Transform")) {
            return;
        }
        // Declared before the object is allocated and alive until the lambda returns, so d.xform
        // is still valid in the ObjectFree calls below.
        Designs d;
        if (!MakeDesigns(d, err)) {
            HK_FAIL(err, kToMIFable, "Could not make the designs");
            return;
        }
        unsigned char* made = hk::mif::ObjectAllocate(d.xform, err);
        if (made == nullptr) {
            HK_FAIL(err, kToMIFable, "Could not allocate the object");
            return;
        }
        if (!Fill(made, d, xform, err)) {
            hk::mif::ObjectFree(&made, d.xform, nullptr);
            HK_FAIL(err, kToMIFable, "Could not fill the object");
            return;
        }
        // The object is a plain block; only the design has to leave the dictionary.
        JMIF_DESIGN* copy = hk::mif::DesignCopy(d.xform, err);
        // The last step that can fail. The outputs are set only after it, so the caller gets both
        // the object and its design or two nulls.
        if (copy == nullptr) {
            hk::mif::ObjectFree(&made, d.xform, nullptr);
            HK_FAIL(err, kToMIFable, "Could not copy the design");
            return;
        }
        *object = made;
        *design = copy;
    });
}

// Null is both the failure result of Read and the fallback handed to Entry, so callers have one
// value to test for.
JHK_API jxfr_XForm* jxfr_XFormConvertFromMIFable(const unsigned char* object, const JMIF_DESIGN* design,
                                                 Jerr_ErrorReport** err)
{
    const hk::Call call{JTST_jxfr_XFormConvertFromMIFable, object, design, 0, 0};
    return hk::Entry<jxfr_XForm*>(kFromMIFable, call, err, nullptr, [&] { return Read(object, design, err); });
}

} // extern "C"
