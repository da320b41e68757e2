// Writing a model as a "Piecewise_Model" object with its design.
#include <cstring>

#include "Designs.h"
#include "Failure.h"
#include "Messages.h"
#include "piecewise/PiecewiseXForm.h"
#include "Release.h"

namespace {

using namespace piecewise;
namespace d = piecewise::designs;

constexpr const Jtxt_Char* kOperation = names::kConvertToMIFable;

// What the writer holds while it works. Everything here is released on every path, the
// dictionary last, since the working object is released through a design it holds.
struct WriterState {
    Jerr_ErrorReport** err;                // the caller's, or null
    Jerr_ErrorReport* location = nullptr;  // the report location of every host call
    Jmif_Dictionary* dictionary = nullptr; // owned
    JMIF_DESIGN* modelDesign = nullptr;    // owned by dictionary
    unsigned char* working = nullptr;      // owned, laid out by modelDesign
    unsigned char* xformObject = nullptr;  // owned between its conversion and its release (T)
    JMIF_DESIGN* xformDesign = nullptr;    // owned, the design of xformObject (D)
    Jfga_CoordBlock* block = nullptr;      // owned between its creation and its release
};

// Releases on a path where a report may already lie in the state's location, so each release
// gets a location of its own and whatever it leaves is dropped.
void ReleaseObject(unsigned char** object, const JMIF_DESIGN* design)
{
    Jerr_ErrorReport* ignored = nullptr;
    jmif_ObjectFree(object, design, &ignored);
    DropReport(&ignored);
    *object = nullptr;
}

void ReleaseDesign(JMIF_DESIGN** design)
{
    if (*design != nullptr) {
        jmif_DesignDestroy(*design);
        *design = nullptr;
    }
}

// A host call failed when it left a report; a missing result is treated the same way, since
// everything after it would write through it.
bool Failed(const WriterState& s, const void* result)
{
    return s.location != nullptr || result == nullptr;
}

bool CreateDesigns(WriterState& s)
{
    Jmif_Dictionary* dictionary = s.dictionary;
    if (Failed(s, d::CreateVertexDesign(dictionary, &s.location))) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCreateFailed);
        return false;
    }
    if (Failed(s, d::CreatePolygonDesign(dictionary, &s.location))) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCreateFailed);
        return false;
    }
    JMIF_DESIGN* stringDesign = d::CreateStringDesign(dictionary, &s.location);
    if (Failed(s, stringDesign)) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCreateFailed);
        return false;
    }
    if (Failed(s, d::CreateMIFObjectDesign(dictionary, stringDesign, &s.location))) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCreateFailed);
        return false;
    }
    if (Failed(s, d::CreateXFormDesign(dictionary, &s.location))) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCreateFailed);
        return false;
    }
    s.modelDesign = d::CreateModelDesign(dictionary, &s.location);
    if (Failed(s, s.modelDesign)) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCreateFailed);
        return false;
    }
    return true;
}

// The three lists of the working object, count zero-filled elements each. A list's count is set
// only together with its array, so that the object stays releasable at every point.
bool AllocateLists(WriterState& s, int32_t count)
{
    void* xforms = jmsc_HeapCalloc(static_cast<std::size_t>(count), d::kXFormSize);
    if (xforms == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kNoMemory);
        return false;
    }
    d::WriteList(s.working, d::kModelXForms, count, xforms);
    void* sources = jmsc_HeapCalloc(static_cast<std::size_t>(count), d::kPolygonSize);
    if (sources == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kNoMemory);
        return false;
    }
    d::WriteList(s.working, d::kModelSourceRegions, count, sources);
    void* destinations = jmsc_HeapCalloc(static_cast<std::size_t>(count), d::kPolygonSize);
    if (destinations == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kNoMemory);
        return false;
    }
    d::WriteList(s.working, d::kModelDestinationRegions, count, destinations);
    return true;
}

// A negative count from a service is taken as none, rather than as a huge allocation.
std::size_t CountOf(const Jmif_List& list)
{
    return list.count > 0 ? static_cast<std::size_t>(list.count) : 0;
}

// Copies the transform's persisted form into element E of the xforms list, title by title and
// embedded object by embedded object, then releases that form (T) and its design (D).
bool WriteXForm(WriterState& s, const jxfr_XForm* xform, unsigned char* element)
{
    s.xformDesign = nullptr;
    jxfr_XFormConvertToMIFable(xform, &s.xformObject, &s.xformDesign, &s.location);
    if (s.location != nullptr || s.xformObject == nullptr || s.xformDesign == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kXFormToMIFableFailed);
        return false;
    }
    const Jmif_List titles = d::ReadList(s.xformObject, d::kXFormTitles);
    const Jmif_List steps = d::ReadList(s.xformObject, d::kXFormSteps);
    const std::size_t titleCount = CountOf(titles);
    const std::size_t stepCount = CountOf(steps);

    void* titleArray = jmsc_HeapCalloc(titleCount, d::kStringSize);
    if (titleArray == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kNoMemory);
        return false;
    }
    d::WriteList(element, d::kXFormTitles, static_cast<int32_t>(titleCount), titleArray);
    void* stepArray = jmsc_HeapCalloc(stepCount, d::kMIFObjectSize);
    if (stepArray == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kNoMemory);
        return false;
    }
    d::WriteList(element, d::kXFormSteps, static_cast<int32_t>(stepCount), stepArray);

    auto* titleTo = static_cast<unsigned char*>(titleArray);
    auto* stepTo = static_cast<unsigned char*>(stepArray);
    for (std::size_t k = 0; k < titleCount || k < stepCount; ++k) {
        if (k < titleCount) {
            jmif_JmifStringFromJmifString(reinterpret_cast<Jmif_String*>(titleTo + k * d::kStringSize),
                                          reinterpret_cast<const Jmif_String*>(titles.elements + k * d::kStringSize));
        }
        if (k < stepCount) {
            jmif_MIFObjectCopyContents(reinterpret_cast<Jmif_MIFObject*>(stepTo + k * d::kMIFObjectSize),
                                       reinterpret_cast<const Jmif_MIFObject*>(steps.elements + k * d::kMIFObjectSize),
                                       &s.location);
            if (s.location != nullptr) {
                Fail(s.err, &s.location, kOperation, messages::kCopyContentsFailed);
                return false;
            }
        }
    }

    jmif_ObjectFree(&s.xformObject, s.xformDesign, &s.location);
    s.xformObject = nullptr; // released, whatever the report says
    if (s.location != nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kObjectFreeFailed);
        return false;
    }
    jmif_DesignDestroy(s.xformDesign);
    s.xformDesign = nullptr;
    return true;
}

// Writes the region's outline (its first polygon record) into a "Jpolygon" element: count 0 and
// no array for a piece without that region. A failure is reported from the caller's place, so
// that the source and the destination outline each have a line of their own.
bool WriteOutline(WriterState& s, const Jmos_Region* region, unsigned char* polygon, int32_t line = __builtin_LINE())
{
    if (region == nullptr) {
        d::WriteList(polygon, d::kPolygonVertices, 0, nullptr);
        return true;
    }
    const Jmos_PolygonRecord* outline = region->polygonCount > 0 ? region->polygons : nullptr;
    s.block = jmos_PolygonToCoordinateBlock(outline, &s.location);
    if (s.location != nullptr || s.block == nullptr || s.block->matrices == nullptr ||
        s.block->matrices[0] == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kPolygonToBlockFailed, line);
        return false;
    }
    const Jgda_BaseData* matrix = s.block->matrices[0];
    const std::size_t pointCount = matrix->pointCount > 0 ? static_cast<std::size_t>(matrix->pointCount) : 0;
    auto* vertices = static_cast<unsigned char*>(jmsc_HeapCalloc(pointCount, d::kVertexSize));
    if (vertices == nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kNoMemory, line);
        return false;
    }
    d::WriteList(polygon, d::kPolygonVertices, static_cast<int32_t>(pointCount), vertices);
    const auto* data = reinterpret_cast<const unsigned char*>(matrix->data);
    for (std::size_t k = 0; k < pointCount; ++k) {
        const unsigned char* point = data + static_cast<std::ptrdiff_t>(k) * matrix->stride;
        std::memcpy(vertices + k * d::kVertexSize, point, sizeof(double));
        std::memcpy(vertices + k * d::kVertexSize + d::kVertexY, point + matrix->yOffset, sizeof(double));
    }
    jfga_CoordBlockDelete(s.block, &s.location);
    s.block = nullptr; // released, whatever the report says
    if (s.location != nullptr) {
        Fail(s.err, &s.location, kOperation, messages::kCoordBlockDeleteFailed, line);
        return false;
    }
    return true;
}

struct Pieces {
    int32_t count;
    jxfr_XForm* const* xforms;
    Jmos_Region* const* sourceRegions;
    Jmos_Region* const* destinationRegions;
};

bool WritePieces(WriterState& s, const Pieces& pieces)
{
    const Jmif_List xforms = d::ReadList(s.working, d::kModelXForms);
    const Jmif_List sources = d::ReadList(s.working, d::kModelSourceRegions);
    const Jmif_List destinations = d::ReadList(s.working, d::kModelDestinationRegions);
    for (int32_t j = 0; j < pieces.count; ++j) {
        const auto at = static_cast<std::size_t>(j);
        if (!WriteXForm(s, pieces.xforms[j], xforms.elements + at * d::kXFormSize)) {
            return false;
        }
        if (!WriteOutline(s, pieces.sourceRegions[j], sources.elements + at * d::kPolygonSize)) {
            return false;
        }
        if (!WriteOutline(s, pieces.destinationRegions[j], destinations.elements + at * d::kPolygonSize)) {
            return false;
        }
    }
    return true;
}

bool WriteModel(WriterState& s, const Pieces& pieces, unsigned char** outObject, JMIF_DESIGN** outDesign)
{
    if (pieces.count < 1) {
        Fail(s.err, &s.location, kOperation, messages::kEmptyModel);
        return false;
    }
    s.dictionary = jmif_DictionaryCreate(&s.location);
    if (Failed(s, s.dictionary)) {
        Fail(s.err, &s.location, kOperation, messages::kDictionaryCreateFailed);
        return false;
    }
    if (!CreateDesigns(s)) {
        return false;
    }
    s.working = jmif_ObjectAllocate(s.modelDesign, &s.location);
    if (Failed(s, s.working)) {
        Fail(s.err, &s.location, kOperation, messages::kObjectAllocateFailed);
        return false;
    }
    if (!AllocateLists(s, pieces.count) || !WritePieces(s, pieces)) {
        return false;
    }
    *outDesign = jmif_DesignCopy(s.modelDesign, &s.location);
    if (Failed(s, *outDesign)) {
        Fail(s.err, &s.location, kOperation, messages::kDesignCopyFailed);
        return false;
    }
    *outObject = jmif_ObjectCopy(s.working, s.modelDesign, &s.location);
    if (Failed(s, *outObject)) {
        Fail(s.err, &s.location, kOperation, messages::kObjectCopyFailed);
        return false;
    }
    return true;
}

} // namespace

void PiecewiseXForm::ConvertToMIFable(unsigned char** outObject, JMIF_DESIGN** outDesign, Jerr_ErrorReport** err) const
{
    WriterState s{err};
    if (err != nullptr) {
        *err = nullptr;
    }
    if (outObject == nullptr || outDesign == nullptr) {
        Fail(err, &s.location, kOperation, messages::kArgs);
        DropReport(&s.location);
        jmif_DictionaryDestroy(nullptr); // every path ends here, also before a dictionary exists
        return;
    }
    *outObject = nullptr;
    *outDesign = nullptr;

    const Pieces pieces{count, xforms, sourceRegions, destinationRegions};
    if (!WriteModel(s, pieces, outObject, outDesign)) {
        DropReport(&s.location); // with err null the report would reach no one
        ReleaseDesign(outDesign);
        // The design copy is gone, so the caller could not release an object copy.
        if (*outObject != nullptr) {
            ReleaseObject(outObject, s.modelDesign);
        }
        if (s.xformObject != nullptr) {
            ReleaseObject(&s.xformObject, s.xformDesign);
        }
        ReleaseDesign(&s.xformDesign);
        if (s.block != nullptr) {
            ReleaseBlock(&s.block);
        }
    }
    if (s.working != nullptr) {
        ReleaseObject(&s.working, s.modelDesign);
    }
    jmif_DictionaryDestroy(s.dictionary);
}
