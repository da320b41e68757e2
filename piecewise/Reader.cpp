// Reading a model back from a "Piecewise_Model" object, and the constructor that does so.
#include <cstddef>
#include <cstring>
#include <utility>

#include "Designs.h"
#include "Failure.h"
#include "Messages.h"
#include "piecewise/PiecewiseXForm.h"
#include "Release.h"

namespace {

using namespace piecewise;
namespace d = piecewise::designs;

constexpr const Jtxt_Char* kOperation = names::kConvertFromMIFable;
// What the wrong-design message shows for a design that has no name.
constexpr Jtxt_Char kUnnamed[] = u"(unnamed)";

// What the reader holds while it works; the pieces go to the model on success, and everything
// else is released before the call returns.
struct ReaderState {
    Jerr_ErrorReport** err;                // the caller's, or null
    Jerr_ErrorReport* location = nullptr;  // the report location of every host call
    Jmif_Dictionary* dictionary = nullptr; // owned
    JMIF_DESIGN* xformDesign = nullptr;    // owned by dictionary
    jxfr_XForm** xforms = nullptr;         // owned, n slots, each owned or null
    Jmos_Region** sources = nullptr;       // owned, n slots, each owned or null
    Jmos_Region** destinations = nullptr;  // owned, n slots, each owned or null
};

// The persisted model's three lists, read by layout once the design is known to have it.
struct ModelLists {
    Jmif_List xforms;
    Jmif_List sources;
    Jmif_List destinations;
};

// The xforms count, the one value read before the design is checked.
int32_t FirstCount(const unsigned char* object)
{
    int32_t count = 0;
    std::memcpy(&count, object + d::kModelXForms + offsetof(Jmif_List, count), sizeof count);
    return count;
}

int32_t VertexCount(const Jmif_List& polygons, int32_t piece)
{
    return d::ReadList(polygons.elements, static_cast<std::size_t>(piece) * d::kPolygonSize + d::kPolygonVertices)
        .count;
}

// Refuses the object before anything is made for it; with err null the report reaches no one
// and is released at once. `text` fills the message's %s.
void Refuse(Jerr_ErrorReport** err, const Jtxt_Char* message, const Jtxt_Char* text = nullptr,
            int32_t line = __builtin_LINE())
{
    Jerr_ErrorReport* location = nullptr;
    if (text != nullptr) {
        Fail(err, &location, kOperation, message, text, line);
    } else {
        Fail(err, &location, kOperation, message, line);
    }
    DropReport(&location);
}

bool CreateDesigns(ReaderState& s)
{
    s.dictionary = jmif_DictionaryCreate(&s.location);
    if (s.location != nullptr || s.dictionary == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kDictionaryCreateFailed);
        return false;
    }
    JMIF_DESIGN* stringDesign = d::CreateStringDesign(s.dictionary, &s.location);
    if (s.location != nullptr || stringDesign == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCreateFailed);
        return false;
    }
    JMIF_DESIGN* mifObjectDesign = d::CreateMIFObjectDesign(s.dictionary, stringDesign, &s.location);
    if (s.location != nullptr || mifObjectDesign == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCreateFailed);
        return false;
    }
    s.xformDesign = d::CreateXFormDesign(s.dictionary, &s.location);
    if (s.location != nullptr || s.xformDesign == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCreateFailed);
        return false;
    }
    return true;
}

bool AllocateSlots(ReaderState& s, int32_t n)
{
    const auto slots = static_cast<std::size_t>(n);
    s.xforms = static_cast<jxfr_XForm**>(jmsc_HeapCalloc(slots, sizeof(jxfr_XForm*)));
    if (s.xforms == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kNoMemory);
        return false;
    }
    s.sources = static_cast<Jmos_Region**>(jmsc_HeapCalloc(slots, sizeof(Jmos_Region*)));
    if (s.sources == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kNoMemory);
        return false;
    }
    s.destinations = static_cast<Jmos_Region**>(jmsc_HeapCalloc(slots, sizeof(Jmos_Region*)));
    if (s.destinations == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kNoMemory);
        return false;
    }
    return true;
}

// Rebuilds one region from a "Jpolygon" element; a list without vertices leaves the slot null.
// A "Jvertex" element is a pair of doubles, x then y, so that the list's elements are already the
// vertex array the region service takes. A failure is reported from the caller's place, so that
// the source and the destination region each have a line of their own.
bool ReadRegion(ReaderState& s, const unsigned char* polygon, Jmos_Region** slot, int32_t line = __builtin_LINE())
{
    static_assert(d::kVertexSize == 2 * sizeof(double) && d::kVertexX == 0 && d::kVertexY == sizeof(double));
    const Jmif_List vertices = d::ReadList(polygon, d::kPolygonVertices);
    if (vertices.count < 1) {
        return true;
    }
    *slot = jmos_RegionFromVertices(vertices.count, reinterpret_cast<const double*>(vertices.elements), &s.location);
    if (s.location != nullptr || *slot == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kRegionFromVerticesFailed, line);
        return false;
    }
    return true;
}

bool ReadPieces(ReaderState& s, const ModelLists& lists, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // In place: the transform service reads the element through this call's own design.
        s.xforms[i] =
            jxfr_XFormConvertFromMIFable(lists.xforms.elements + at * d::kXFormSize, s.xformDesign, &s.location);
        if (s.location != nullptr || s.xforms[i] == nullptr) {
            Fail(s.err, &s.location, kOperation, messages::kXFormFromMIFableFailed);
            return false;
        }
        if (!ReadRegion(s, lists.sources.elements + at * d::kPolygonSize, &s.sources[i])) {
            return false;
        }
        // A piece without a source region has no regions: its destination list is not read.
        if (s.sources[i] != nullptr &&
            !ReadRegion(s, lists.destinations.elements + at * d::kPolygonSize, &s.destinations[i])) {
            return false;
        }
    }
    return true;
}

// Releases everything the reader still holds, in the order dictionary, transforms, source
// regions, destination regions: after a failure the pieces rebuilt so far, after a success only
// the dictionary, since the pieces are then the model's.
void ReleaseAll(ReaderState& s, int32_t n)
{
    if (s.dictionary != nullptr) {
        jmif_DictionaryDestroy(s.dictionary);
    }
    ReleaseXForms(n, s.xforms);
    ReleaseRegions(n, s.sources);
    ReleaseRegions(n, s.destinations);
}

} // namespace

void PiecewiseXForm::ConvertFromMIFable(unsigned char* object, JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    ReaderState s{err};
    if (err != nullptr) {
        *err = nullptr;
    }
    if (design == nullptr) {
        return Refuse(err, messages::kArgsReader);
    }
    Cleanup();
    if (object == nullptr) {
        return;
    }
    // Only the count: every design the host makes has an item of at least 8 bytes, so it lies
    // within any object, whose design is examined only when there is something to read.
    const int32_t n = FirstCount(object);
    if (n < 1) {
        return;
    }
    // The writer's own constant is recognised by its address; any other text by its characters.
    const Jtxt_Char* name = design->name;
    if (name != d::kModel && (name == nullptr || jtxt_Text_strcmp(name, d::kModel) != 0)) {
        return Refuse(err, messages::kWrongDesign, name != nullptr ? name : kUnnamed);
    }
    // The object is read by fixed offsets, so the design must lay it out so, nested designs
    // included, before anything past the first count is read.
    const Jtxt_Char* layoutProblem = d::ShapeProblem(design, d::kModelShape);
    if (layoutProblem != nullptr) {
        return Refuse(err, layoutProblem);
    }
    const ModelLists lists{d::ReadList(object, d::kModelXForms), d::ReadList(object, d::kModelSourceRegions),
                           d::ReadList(object, d::kModelDestinationRegions)};
    if (lists.sources.count != n) {
        return Refuse(err, messages::kCountMismatch);
    }
    if (lists.destinations.count != n) {
        return Refuse(err, messages::kCountMismatch);
    }
    // A source region without a destination region is no piece a model can hold; refuse the
    // object before anything is made for it.
    for (int32_t i = 0; i < n; ++i) {
        if (VertexCount(lists.sources, i) > 0 && VertexCount(lists.destinations, i) < 1) {
            return Refuse(err, messages::kDestinationMissing);
        }
    }

    const bool read = CreateDesigns(s) && AllocateSlots(s, n) && ReadPieces(s, lists, n);
    if (read) {
        // The rebuilt pieces become the model's own. Nobody else holds them, and a deep copy
        // doubled the load's memory and its host calls.
        count = n;
        xforms = std::exchange(s.xforms, nullptr);
        sourceRegions = std::exchange(s.sources, nullptr);
        destinationRegions = std::exchange(s.destinations, nullptr);
        InitializeAffine();
    } else {
        DropReport(&s.location); // with err null the report would reach no one
    }
    ReleaseAll(s, n);
}

PiecewiseXForm::PiecewiseXForm(unsigned char* object, JMIF_DESIGN* design)
    : count(0)
    , xforms(nullptr)
    , sourceRegions(nullptr)
    , destinationRegions(nullptr)
    , affine{}
{
    Jerr_ErrorReport* report = nullptr;
    ConvertFromMIFable(object, design, &report);
    piecewise::PrintAndRelease(&report);
    InitializeAffine();
}
