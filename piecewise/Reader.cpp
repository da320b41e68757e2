// Reading a model back from a "Piecewise_Model" object, and the constructor that does so.
#include <cstddef>
#include <cstring>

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

// What the reader holds while it works; all of it is released before the call returns.
struct ReaderState {
    Jerr_ErrorReport** err;                // the caller's, or null
    Jerr_ErrorReport* location = nullptr;  // the report location of every host call
    Jmif_Dictionary* dictionary = nullptr; // owned
    JMIF_DESIGN* xformDesign = nullptr;    // owned by dictionary
    jxfr_XForm** xforms = nullptr;         // owned, n slots, each owned or null
    Jmos_Region** sources = nullptr;       // owned, n slots, each owned or null
    Jmos_Region** destinations = nullptr;  // owned, n slots, each owned or null
    Jfga_CoordBlock* block = nullptr;      // owned while a region is being made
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

// Rebuilds one region from a "Jpolygon" element through a coordinate block; a list without
// vertices leaves the slot null. A failure is reported from the caller's place, so that the
// source and the destination region each have a line of their own.
bool ReadRegion(ReaderState& s, const unsigned char* polygon, Jmos_Region** slot, int32_t line = __builtin_LINE())
{
    const Jmif_List vertices = d::ReadList(polygon, d::kPolygonVertices);
    if (vertices.count < 1) {
        return true;
    }
    s.block = jfga_CoordBlockPtrCreate(1, &s.location);
    if (s.location != nullptr || s.block == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kCoordBlockPtrCreateFailed, line);
        return false;
    }
    s.block->matrices[0] = jgda_BaseDataCreate(2, vertices.count, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, &s.location);
    Jgda_BaseData* matrix = s.block->matrices[0];
    if (s.location != nullptr || matrix == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kMatrixCreateFailed, line);
        return false;
    }
    auto* data = reinterpret_cast<unsigned char*>(matrix->data);
    for (int32_t k = 0; k < vertices.count; ++k) {
        const unsigned char* vertex = vertices.elements + static_cast<std::size_t>(k) * d::kVertexSize;
        unsigned char* point = data + static_cast<std::ptrdiff_t>(k) * matrix->stride;
        std::memcpy(point, vertex + d::kVertexX, sizeof(double));
        std::memcpy(point + matrix->yOffset, vertex + d::kVertexY, sizeof(double));
    }
    *slot = jmos_SingleCoordBlockToRegion(s.block, 0, &s.location);
    if (s.location != nullptr || *slot == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kSingleCoordBlockToRegionFailed, line);
        return false;
    }
    jfga_CoordBlockDelete(s.block, &s.location);
    s.block = nullptr; // released, whatever the report says
    if (s.location != nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kCoordBlockDeleteFailed, line);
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
        if (!ReadRegion(s, lists.destinations.elements + at * d::kPolygonSize, &s.destinations[i])) {
            return false;
        }
    }
    return true;
}

// Releases everything the reader made, in the order dictionary, transforms, source regions,
// destination regions. The rebuilt pieces are never the model's: it holds copies of them.
void ReleaseAll(ReaderState& s, int32_t n)
{
    if (s.block != nullptr) {
        ReleaseBlock(&s.block);
    }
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
        SetupXForm(n, s.xforms, s.sources, s.destinations);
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
