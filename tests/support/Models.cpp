/*
 * Builds host transforms, regions and models from plain vectors of doubles, and reads them back
 * into the same form for comparison. The makers wrap each host object in an owning pointer, and
 * MakePieces lines these up with the raw arrays the model's constructor takes. In the other
 * direction, AffineOf and VerticesOf copy numbers out of host objects, and HoldsPieces checks them
 * against the specs that built the model.
 */
#include "support/Models.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "hostkit/jgda.h"
#include "support/ModelAccess.h"
#include "support/Reports.h"

namespace pwtest {

void XFormDeleter::operator()(jxfr_XForm* xform) const
{
    OwnedReport report;
    jxfr_XFormFree(&xform, report.Location());
}

XFormPtr MakeAffine(const Affine& coefficients)
{
    OwnedReport report;
    XFormPtr xform(jxfr_AffineCreate(coefficients.data(), report.Location()));
    // A report counts as a failure even when a transform came back with it, and that transform is
    // still returned to the caller, who owns it.
    if (!xform || report) {
        ADD_FAILURE() << "jxfr_AffineCreate: " << DescribeChain(report.Get());
    }
    return xform;
}

RegionPtr MakeRegion(const std::vector<double>& xy)
{
    OwnedReport report;
    // The host wants a count of points, not of doubles: eight numbers make four vertices. An odd
    // last number would be dropped by the division.
    RegionPtr region(jmos_RegionFromVertices(static_cast<int32_t>(xy.size() / 2), xy.data(), report.Location()));
    if (!region || report) {
        ADD_FAILURE() << "jmos_RegionFromVertices: " << DescribeChain(report.Get());
    }
    return region;
}

std::vector<double> Rectangle(double x0, double y0, double x1, double y1)
{
    // The corners go round the outline, so neighbours share an edge: (0, 0, 10, 10) gives 0,0,
    // 10,0, 10,10, 0,10.
    return {x0, y0, x1, y0, x1, y1, x0, y1};
}

RegionPtr MakeRectangle(double x0, double y0, double x1, double y1)
{
    return MakeRegion(Rectangle(x0, y0, x1, y1));
}

PieceSet MakePieces(const std::vector<PieceSpec>& pieces)
{
    PieceSet set;
    for (const PieceSpec& piece : pieces) {
        set.xformObjects.push_back(MakeAffine(piece.coefficients));
        // A missing outline still adds a null entry, which keeps index i the same piece in all the
        // lists. For kThreePieces, entry 0 is null in both region lists.
        set.sourceObjects.push_back(piece.source.empty() ? nullptr : MakeRegion(piece.source));
        set.destinationObjects.push_back(piece.destination.empty() ? nullptr : MakeRegion(piece.destination));
        // The borrowed pointers stay good when the owning vectors grow or the set is moved,
        // because only the unique_ptrs change place, not the host objects.
        set.xforms.push_back(set.xformObjects.back().get());
        set.sources.push_back(set.sourceObjects.back().get());
        set.destinations.push_back(set.destinationObjects.back().get());
    }
    return set;
}

PiecewiseXForm MakeModel(const std::vector<PieceSpec>& pieces)
{
    // The set has to be a named local: it owns the objects the arrays point to, and they must live
    // until the constructor has run.
    PieceSet set = MakePieces(pieces);
    return PiecewiseXForm(set.Count(), set.XForms(), set.Sources(), set.Destinations());
}

std::unique_ptr<PiecewiseXForm> NewModel(const std::vector<PieceSpec>& pieces)
{
    PieceSet set = MakePieces(pieces);
    return std::make_unique<PiecewiseXForm>(set.Count(), set.XForms(), set.Sources(), set.Destinations());
}

std::array<double, 2> MapPoint(const jxfr_XForm* xform, double x, double y)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    OwnedReport report;
    Jgda_BaseData* matrix = jgda_BaseDataCreate(2, 1, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, report.Location());
    if (matrix == nullptr) {
        ADD_FAILURE() << "jgda_BaseDataCreate: " << DescribeChain(report.Get());
        return {nan, nan};
    }
    double* px = matrix->data;
    // yOffset counts bytes, so it is added to a char pointer. Added to a double pointer it would
    // be scaled by the size of a double.
    double* py = reinterpret_cast<double*>(reinterpret_cast<char*>(matrix->data) + matrix->yOffset);
    *px = x;
    *py = y;
    // The same matrix is input and output, so px and py point at the image afterwards. It is
    // copied out before the matrix that holds it is deleted.
    jxfr_Transform(xform, matrix, matrix, report.Location());
    std::array<double, 2> image{*px, *py};
    if (report) {
        ADD_FAILURE() << "jxfr_Transform: " << DescribeChain(report.Get());
        image = {nan, nan};
    }
    // A second report keeps the delete call from being handed a location that may already hold the
    // transform's report.
    OwnedReport deleteReport;
    jgda_BaseDataDelete(matrix, deleteReport.Location());
    return image;
}

Affine AffineOf(const jxfr_XForm* xform)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN marks a coefficient that was never read, so a transform without a leading affine step
    // cannot equal a piece with ordinary numbers.
    Affine result{nan, nan, nan, nan, nan, nan};
    if (jxfr_XFormStepCount(xform) < 1 || jxfr_XFormStepKind(xform, 0) != JXFR_STEP_AFFINE) {
        return result;
    }
    int32_t n = 0;
    const double* c = jxfr_XFormStepCoefficients(xform, 0, 0, &n);
    // Bounded by the host's count and by the six places in the result. A null array copies
    // nothing, and a shorter one leaves NaN in the remaining places.
    for (int32_t i = 0; c != nullptr && i < n && i < 6; ++i) {
        result[i] = c[i];
    }
    return result;
}

std::vector<double> VerticesOf(const Jmos_Region* region)
{
    if (region == nullptr || region->vertices == nullptr) {
        return {};
    }
    // Each vertex is two doubles, x then y, so a count of 4 copies 8 values.
    return std::vector<double>(region->vertices, region->vertices + 2 * region->vertexCount);
}

Affine AppendedAffineOf(const PiecewiseXForm& model)
{
    const double* a = model.AppendedAffine();
    return {a[0], a[1], a[2], a[3], a[4], a[5]};
}

namespace {

std::string Show(const std::vector<double>& values)
{
    std::ostringstream out;
    out << "{";
    for (size_t i = 0; i < values.size(); ++i) {
        out << (i == 0 ? "" : ", ") << values[i];
    }
    out << "}";
    return out.str();
}

// Compares doubles bit for bit where both are NaN, by value otherwise.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The comparison is exact, with no tolerance. NaN never equals itself, hence the second
        // test, which accepts two NaNs whatever their bits; 0.0 and -0.0 also match.
        if (!(a[i] == b[i]) && !(std::isnan(a[i]) && std::isnan(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

::testing::AssertionResult HoldsPieces(const PiecewiseXForm& model, const std::vector<PieceSpec>& pieces)
{
    // Checked first, so the loop asks the model only for pieces it says it has.
    if (model.PieceCount() != static_cast<int32_t>(pieces.size())) {
        return ::testing::AssertionFailure() << "count " << model.PieceCount() << ", expected " << pieces.size();
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto piece = static_cast<int32_t>(i);
        const Affine held = AffineOf(model.PieceXForm(piece));
        const std::vector<double> heldCoefficients(held.begin(), held.end());
        const std::vector<double> wanted(pieces[i].coefficients.begin(), pieces[i].coefficients.end());
        if (!SameValues(heldCoefficients, wanted)) {
            return ::testing::AssertionFailure()
                   << "piece " << i << ": transform " << Show(heldCoefficients) << ", expected " << Show(wanted);
        }
        const std::vector<double> noRegion;
        const std::vector<double>& wantedSource = pieces[i].source;
        // A destination given without a source is expected to be absent from the model. With an
        // empty source and a rectangle as destination, the wanted outline is noRegion, and the
        // checks below require null on both sides.
        const std::vector<double>& wantedDestination = pieces[i].source.empty() ? noRegion : pieces[i].destination;
        const Jmos_Region* source = model.PieceSourceRegion(piece);
        const Jmos_Region* destination = model.PieceDestinationRegion(piece);
        // Null is tested apart from the vertices because VerticesOf returns an empty vector both
        // for a null region and for a region without a vertex array. Comparing vertices alone
        // would let the second pass as the first.
        if ((source == nullptr) != wantedSource.empty() || !SameValues(VerticesOf(source), wantedSource)) {
            return ::testing::AssertionFailure()
                   << "piece " << i << ": source region " << (source ? Show(VerticesOf(source)) : "null")
                   << ", expected " << (wantedSource.empty() ? "null" : Show(wantedSource));
        }
        if ((destination == nullptr) != wantedDestination.empty() ||
            !SameValues(VerticesOf(destination), wantedDestination)) {
            return ::testing::AssertionFailure()
                   << "piece " << i << ": destination region " << (destination ? Show(VerticesOf(destination)) : "null")
                   << ", expected " << (wantedDestination.empty() ? "null" : Show(wantedDestination));
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsEmptyModel(const PiecewiseXForm& model)
{
    // The arrays are checked as well as the count, since a count of 0 does not show that the
    // pointers are null.
    if (model.PieceCount() != 0 || ModelAccess::XForms(model) != nullptr ||
        ModelAccess::SourceRegions(model) != nullptr || ModelAccess::DestinationRegions(model) != nullptr) {
        return ::testing::AssertionFailure()
               << "count " << model.PieceCount() << ", xforms " << ModelAccess::XForms(model) << ", sourceRegions "
               << ModelAccess::SourceRegions(model) << ", destinationRegions "
               << ModelAccess::DestinationRegions(model);
    }
    return ::testing::AssertionSuccess();
}

} // namespace pwtest
