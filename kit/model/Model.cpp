/*
 * Holds a piecewise model with its CRS and maps points through it either way. The mapping object
 * for each direction is built on first use under a lock and then published through an atomic
 * pointer, so later calls go straight to it; the inverse model is likewise made only when needed.
 * The mappings refer to the transform objects, so copy assignment and XForm() drop them, while
 * Invert() exchanges the two directions and keeps them. Those three need a caller that has the
 * model to itself.
 */
#include "piecewise/kit/Model.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include "host/HostHandles.h"
#include "host/HostReport.h"
#include "host/PrintedReports.h"
#include "model/HullTolerantMapping.h"
#include "model/ModelFile.h"
#include "model/ModelInverse.h"
#include "model/ModelView.h"
#include "model/NoValuePiece.h"
#include "model/RegionRings.h"
#include "piecewise/kit/Error.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

namespace {

// The class gives an empty model when a copy runs out of memory; here that is an error.
std::unique_ptr<PiecewiseXForm> CopyOf(const PiecewiseXForm& xform)
{
    auto copy = std::make_unique<PiecewiseXForm>(xform);
    // A shortfall in the piece count is how the failed copy shows. An empty source passes, since
    // both counts are then 0.
    if (copy->PieceCount() != xform.PieceCount()) {
        throw Error("cannot copy the model: out of memory");
    }
    return copy;
}

void MapThrough(const HullTolerantMapping& mapping, std::span<double> xy)
{
    // Checked before the first part, so an odd count such as 5 throws with the points untouched.
    if (xy.size() % 2 != 0) {
        throw Error("points: " + std::to_string(xy.size()) + " coordinates do not make x, y pairs");
    }
    // Counts are 32-bit; longer spans go in parts.
    constexpr size_t largestPart = size_t{std::numeric_limits<int32_t>::max()} / 2;
    try {
        // A part is at most 1073741823 points, so its 2147483646 coordinates fit in 32 bits too. A
        // span of 3000000000 coordinates goes as 1073741823 points and then 426258177; an empty
        // span makes no call.
        for (size_t start = 0; start < xy.size(); start += 2 * largestPart) {
            size_t count = std::min(largestPart, (xy.size() - start) / 2);
            mapping.Map(static_cast<int32_t>(count), xy.data() + start);
        }
    } catch (const std::bad_alloc&) {
        throw Error("cannot map the points: out of memory");
    }
}

Extent RingsExtent(const std::vector<PolygonRings>& polygons)
{
    Extent extent;
    for (const PolygonRings& polygon : polygons) {
        for (const Ring& ring : polygon) {
            for (const Point& p : ring) {
                extent.Add(p);
            }
        }
    }
    return extent;
}

} // namespace

// A mapping borrows its class object, whose address stays as long as the model holds it.
struct Model::Prepared {
    // Held while a mapping is built and published, not while points are mapped.
    std::mutex lock;
    // Null until the mapping is complete. The pointer owns nothing; forwardMapping does.
    std::atomic<const HullTolerantMapping*> forward{nullptr};
    std::atomic<const HullTolerantMapping*> backward{nullptr};
    std::unique_ptr<const HullTolerantMapping> forwardMapping;
    std::unique_ptr<PiecewiseXForm> inverse;
    // Refers to *inverse, so it is declared after it and is therefore destroyed before it.
    std::unique_ptr<const HullTolerantMapping> inverseMapping;

    // Only by a caller that has the model to itself.
    void Drop()
    {
        forward = nullptr;
        backward = nullptr;
        forwardMapping.reset();
        // The mapping goes before the inverse it refers to.
        inverseMapping.reset();
        inverse.reset();
    }
};

Model::Model()
    : prepared(std::make_unique<Prepared>())
{
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    Jerr_ErrorReport* report = nullptr;
    XFormHandle piece(jxfr_AffineCreate(identity, &report));
    // The report is looked at before the handle, so the host's own reason wins over the general
    // out-of-memory message.
    ThrowIfReport(report, "cannot make the identity");
    if (!piece) {
        throw Error("cannot make the identity: out of memory");
    }
    // The one piece is piece 0, which has neither a source nor a destination region.
    jxfr_XForm* xforms[1] = {piece.get()};
    Jmos_Region* none[1] = {nullptr};
    xform = std::make_unique<PiecewiseXForm>(1, xforms, none, none);
    if (xform->PieceCount() != 1) {
        throw Error("cannot make the identity: out of memory");
    }
}

Model::Model(std::unique_ptr<PiecewiseXForm> taken)
    : xform(std::move(taken))
    , prepared(std::make_unique<Prepared>())
{
    // Later code dereferences xform and relies on a piece 0, so null and empty models are both
    // turned away here.
    if (!xform || xform->PieceCount() < 1) {
        throw Error("the model has no pieces");
    }
}

Model::Model(const PiecewiseXForm& copied)
    : Model(CopyOf(copied))
{}

// The copy gets an empty Prepared: the other model's mappings refer to the other model's transform
// and could not serve this one.
Model::Model(const Model& other)
    : xform(CopyOf(*other.xform))
    , prepared(std::make_unique<Prepared>())
    , crs(other.crs)
{}

Model& Model::operator=(const Model& other)
{
    if (this != &other) {
        // Copied before anything is dropped, so a failed copy leaves this model as it was.
        std::unique_ptr<PiecewiseXForm> copy = CopyOf(*other.xform);
        // A moved-from model has no Prepared, and assigning to it makes it usable again.
        if (!prepared) {
            prepared = std::make_unique<Prepared>();
        }
        // Must come before xform is replaced, because the forward mapping refers to the old
        // object.
        prepared->Drop();
        xform = std::move(copy);
        crs = other.crs;
    }
    return *this;
}

// A move hands over xform and prepared together. The transform object keeps its address, so
// mappings already built stay valid in the new owner; the source is left with null pointers, fit
// only for assignment or destruction.
Model::Model(Model&& other) noexcept = default;
Model& Model::operator=(Model&& other) noexcept = default;
Model::~Model() = default;

Model Model::Load(const std::string& path)
{
    StoredModel stored = LoadModelFile(path);
    Model model(std::move(stored.xform));
    model.crs = std::move(stored.crs);
    return model;
}

void Model::Store(const std::string& path) const
{
    StoreModel(*xform, path, crs);
}

void Model::Map(std::span<double> xy) const
{
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished mapping behind it.
    const HullTolerantMapping* mapping = prepared->forward.load(std::memory_order_acquire);
    if (mapping == nullptr) {
        std::lock_guard<std::mutex> guard(prepared->lock);
        // Looked at again under the lock, since another thread may have built the mapping while
        // this one waited.
        if (!prepared->forwardMapping) {
            prepared->forwardMapping = std::make_unique<HullTolerantMapping>(*xform, "cannot map the points");
        }
        mapping = prepared->forwardMapping.get();
        prepared->forward.store(mapping, std::memory_order_release);
    }
    MapThrough(*mapping, xy);
}

void Model::MapInverse(std::span<double> xy) const
{
    const HullTolerantMapping* mapping = prepared->backward.load(std::memory_order_acquire);
    if (mapping == nullptr) {
        std::lock_guard<std::mutex> guard(prepared->lock);
        if (!prepared->inverse) {
            // Inverted in a local and stored only on success, so after a throw the next call
            // starts afresh instead of finding a half-made inverse. Flat pieces are absent from
            // the result.
            std::unique_ptr<PiecewiseXForm> made = CopyOf(*xform);
            InvertModel(*made, "the model");
            prepared->inverse = std::move(made);
        }
        // Tested apart from the inverse, which can exist without its mapping: Invert() on a model
        // that never mapped forward leaves the old transform here with a null mapping.
        if (!prepared->inverseMapping) {
            prepared->inverseMapping =
                std::make_unique<HullTolerantMapping>(*prepared->inverse, "cannot map the points");
        }
        mapping = prepared->inverseMapping.get();
        prepared->backward.store(mapping, std::memory_order_release);
    }
    MapThrough(*mapping, xy);
}

void Model::Invert()
{
    // On a copy, so that a piece without an inverse leaves this model as it was; the model
    // before is then the inverse of the one after, with the indexes each way swapped.
    Prepared& p = *prepared;
    // Takes the inverse already made, if there is one. Inverting twice thus brings back the
    // original object: 5 pieces with one flat give an inverse of 4, and the second call returns
    // the 5.
    std::unique_ptr<PiecewiseXForm> inverted = std::move(p.inverse);
    if (!inverted) {
        inverted = CopyOf(*xform);
        InvertModel(*inverted, "the model");
    }
    // Nothing from here on throws. The old transform must be moved out before the new one takes
    // its place.
    p.inverse = std::move(xform);
    xform = std::move(inverted);
    // The transforms only changed owners, not addresses, so each mapping still refers to the right
    // one and just serves the other direction.
    std::swap(p.forwardMapping, p.inverseMapping);
    // A direction never prepared gives null here, and its next call builds the mapping.
    p.forward = p.forwardMapping.get();
    p.backward = p.inverseMapping.get();
    crs = crs.Swapped();
}

Model Model::Inverse() const
{
    Model copy(*this);
    copy.Invert();
    return copy;
}

Comparison Model::Compare(const Model& other) const
{
    // Two models without a value outside their pieces: their NaN piece 0 matches nothing.
    std::unique_ptr<PiecewiseXForm> comparableA = WithIdentityForNoValue(*xform);
    std::unique_ptr<PiecewiseXForm> comparableB = WithIdentityForNoValue(*other.xform);
    bool bothNone = comparableA && comparableB;
    const PiecewiseXForm& a = bothNone ? *comparableA : *xform;
    const PiecewiseXForm& b = bothNone ? *comparableB : *other.xform;
    PrintedReports quiet; // a failed comparison inside the class only means "not the same"
    // Tested first, so that a model that is its own inverse, such as the identity, counts as the
    // same.
    if (a.IsSameAs(b)) {
        return Comparison::Same;
    }
    // Both ways: inverting twice need not give the same doubles back, so "other is this
    // inverted" is tested by inverting this, and only then the other way round.
    if (b.IsInverse(&a) || a.IsInverse(&b)) {
        return Comparison::Inverse;
    }
    return Comparison::Different;
}

int32_t Model::PieceCount() const
{
    return xform->PieceCount();
}

std::vector<Piece> Model::Pieces() const
{
    std::vector<Piece> pieces;
    pieces.reserve(static_cast<size_t>(xform->PieceCount()));
    for (int32_t i = 0; i < xform->PieceCount(); ++i) {
        Piece piece;
        piece.index = i;
        piece.kind = XFormKindText(xform->PieceXForm(i));
        // Piece 0 and pieces without a source region keep empty polygons, and so get the extents
        // of no points.
        if (i > 0 && xform->PieceSourceRegion(i) != nullptr) {
            piece.source = RegionPolygons(xform->PieceSourceRegion(i));
            piece.destination = RegionPolygons(xform->PieceDestinationRegion(i));
        }
        piece.sourceExtent = RingsExtent(piece.source);
        piece.destinationExtent = RingsExtent(piece.destination);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

Extent Model::RegionExtent(bool destination) const
{
    return RegionsExtent(*xform, destination);
}

PiecewiseXForm& Model::XForm()
{
    prepared->Drop(); // the caller may change the model through it
    return *xform;
}

} // namespace piecewise::kit
