/*
 * Turns control points into a piecewise affine model by way of their thin-plate spline. The points
 * are cleaned and checked first, then the spline is solved, an extent and a tolerance are settled,
 * and the spline is refined into triangles that become the model's pieces. The order matters: the
 * default tolerance needs both the spline and the extent, and the refinement needs all three. The
 * result keeps the figures of the fit beside the model, and the description printed for the user
 * is made from them.
 */
#include "fit/SplineModelFit.h"

#include <algorithm>
#include <cmath>

#include "fit/ControlPointFit.h"
#include "fit/Delaunay.h"
#include "fit/HullJump.h"
#include "fit/ThinPlateSpline.h"
#include "host/HostReport.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"

namespace piecewise::kit {

namespace {

// The spline's dense system holds (n + 3)^2 doubles: 800 MB at this many points.
constexpr size_t kMostSplineControls = 10000;

// The box of the sources, widened on each side by `share` of its width and height: x from 0 to 100
// becomes -5 to 105 at the default 0.05, a tenth wider in all. A share of 0 gives the bare box.
// `pairs` must not be empty, as the first pair starts the box.
Box GrownBox(const std::vector<PointPair>& pairs, double share = 0.05)
{
    Box box{pairs[0].source.x, pairs[0].source.y, pairs[0].source.x, pairs[0].source.y};
    for (const PointPair& p : pairs) {
        box.minX = std::min(box.minX, p.source.x);
        box.maxX = std::max(box.maxX, p.source.x);
        box.minY = std::min(box.minY, p.source.y);
        box.maxY = std::max(box.maxY, p.source.y);
    }
    double dx = share * (box.maxX - box.minX), dy = share * (box.maxY - box.minY);
    return {box.minX - dx, box.minY - dy, box.maxX + dx, box.maxY + dy};
}

// The diagonal of the box of the targets and of the spline's image of the extent's corners.
double TargetDiagonal(const ThinPlateSpline& spline, const std::vector<PointPair>& pairs, const Box& extent)
{
    std::vector<Point> corners{
        {extent.minX, extent.minY}, {extent.maxX, extent.minY}, {extent.maxX, extent.maxY}, {extent.minX, extent.maxY}},
        images;
    spline.EvaluateMany(corners, images);
    for (const PointPair& p : pairs) {
        images.push_back(p.target);
    }
    // The four corner images come before the targets, so there is a first point to start from even
    // when `pairs` is empty, as it is when OutputPixel calls.
    Box box{images[0].x, images[0].y, images[0].x, images[0].y};
    for (const Point& p : images) {
        box.minX = std::min(box.minX, p.x);
        box.maxX = std::max(box.maxX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxY = std::max(box.maxY, p.y);
    }
    return box.Diagonal();
}

// The output pixel a warp of the image chooses, as GDAL's suggested grid does: the diagonal of
// the image's image over the image's diagonal in pixels.
double OutputPixel(const ThinPlateSpline& spline, const Size& image)
{
    // An image of 300 by 400 pixels has a diagonal of 500; if the spline's corner images span a
    // diagonal of 1000 target units, the pixel is 2 units and the default tolerance an eighth of
    // that, 0.25.
    const Box whole{0, 0, static_cast<double>(image.columns), static_cast<double>(image.rows)};
    return TargetDiagonal(spline, {}, whole) / std::hypot(whole.maxX, whole.maxY);
}

} // namespace

double DefaultSplineTolerance(const ThinPlateSpline& spline, const std::vector<PointPair>& pairs, const Box& extent,
                              const std::optional<Size>& image)
{
    // A size with no columns or no rows gives no usable pixel, so it is treated like an unknown
    // image.
    if (image && image->columns > 0 && image->rows > 0) {
        return kWarpPixelShare * OutputPixel(spline, *image);
    }
    return 1e-5 * TargetDiagonal(spline, pairs, extent);
}

SplineModel FitSplineModel(ControlPoints& points, const SplineFitOptions& options, const std::string& label)
{
    // This changes the caller's list and has to come first: the spline cannot be solved with a
    // source repeated, and the counts below are meant for distinct points. Three pairs of which
    // two are the same leave two, and are refused.
    RemoveRepeatedPoints(points, label);
    if (points.pairs.size() < 3) {
        throw Error(label + ": " + std::to_string(points.pairs.size()) + " control points; a fit needs at least 3");
    }
    // Tested before the fit, so that the dense system of an oversized list is never set up.
    if (points.pairs.size() > kMostSplineControls) {
        throw Error(label + ": " + std::to_string(points.pairs.size()) +
                    " control points; --method tps takes at most " + std::to_string(kMostSplineControls) +
                    " (its system grows with their square)");
    }
    std::vector<Point> sources;
    for (const PointPair& p : points.pairs) {
        sources.push_back(p.source);
    }
    // The triangulation serves only as a test here and is thrown away. Without it, points on one
    // line would still be refused by the spline's fit, but with a message that does not give the
    // reason.
    if (DelaunayTriangles(sources).empty()) {
        throw Error(label + ": all source points lie on one line; they enclose no triangle");
    }
    std::optional<ThinPlateSpline> spline = ThinPlateSpline::Fit(points.pairs);
    if (!spline) {
        throw Error(label + ": the control points do not determine a thin-plate spline");
    }
    SplineModel fit;
    fit.extent = options.extent.value_or(GrownBox(points.pairs));
    Box held = GrownBox(points.pairs, 0.0);
    // The comparison is with the bare box of the points, not the grown one. It is strict, so an
    // extent that only touches that box along a side passes.
    if (fit.extent.maxX < held.minX || fit.extent.minX > held.maxX || fit.extent.maxY < held.minY ||
        fit.extent.minY > held.maxY) {
        throw Error(label + ": the extent " + ShortestText(fit.extent.minX) + " " + ShortestText(fit.extent.minY) +
                    " to " + ShortestText(fit.extent.maxX) + " " + ShortestText(fit.extent.maxY) +
                    " does not overlap the control points' source extent " + ShortestText(held.minX) + " " +
                    ShortestText(held.minY) + " to " + ShortestText(held.maxX) + " " + ShortestText(held.maxY) +
                    ": it is in the source (pixel) plane, as the points' x y are");
    }
    fit.tolerance = options.tolerance > 0 ? options.tolerance
                                          : DefaultSplineTolerance(*spline, points.pairs, fit.extent, options.image);
    // Written as a negated comparison so that a NaN is refused as well. A tolerance of 0 arises
    // when the box of the targets and corner images has no diagonal.
    if (!(fit.tolerance > 0) || !std::isfinite(fit.tolerance)) {
        throw Error(label + ": the targets span nothing; give --tolerance");
    }
    try {
        RefinedMesh mesh = RefineSpline(*spline, points.pairs, fit.extent, fit.tolerance);
        Jerr_ErrorReport* report = nullptr;
        XFormHandle defaultPiece;
        if (options.outside.kind == OutsideKind::NearestSide) {
            defaultPiece.reset(CreateNearestSideXForm(&report));
        } else if (options.outside.kind == OutsideKind::None) {
            defaultPiece.reset(CreateNoValueXForm(&report));
        } else {
            // The affine part leaves out the spline's weighted radial terms, so beyond the mesh it
            // need not agree with the triangles along the hull.
            std::array<double, 6> affine = spline->AffinePart();
            defaultPiece.reset(jxfr_AffineCreate(affine.data(), &report));
        }
        ThrowIfReport(report, "cannot make the default piece");
        // The title has to be set while the handle is still held here, since the next step moves
        // it into the model. BeyondSplineMeshNote finds a spline model by it.
        if (defaultPiece) {
            AddTitle(defaultPiece.get(), kSplineTitle); // a warp notes an input beyond the mesh
        }
        fit.built =
            BuildTriangleModel(mesh.vertices, mesh.triangles, std::move(defaultPiece), Residuals{}, options.outside);
        // A triangle left out would be a hole in the mesh that nothing maps: no usable model.
        if (!fit.built.degenerate.empty()) {
            throw Error("the spline folds so tightly between control points that " +
                        std::to_string(fit.built.degenerate.size()) +
                        " of its triangles have no finite affine; give a larger --tolerance");
        }
        fit.built.hullJump = LargestHullJump(*fit.built.model, mesh.vertices, fit.built.pieces, fit.built.affines);
        fit.achieved = mesh.achieved;
        fit.vertices = mesh.vertices.size();
        fit.samples = mesh.samples;
    } catch (const Error& e) {
        // Errors from refining and building do not name the input, so the label is put in front
        // here and the chain of reports is carried along.
        throw Error(label + ": " + e.what(), e.ReportChain());
    }
    return fit;
}

// Piece numbers follow the order of the model: 0 is the default piece, the triangles start at 1,
// and the pieces beyond the hull come after them. With 8 triangles and 4 outside pieces the text
// names 1 to 8 and 9 to 12.
std::string DescribeSplineFit(const SplineModel& fit, const ControlPoints& points)
{
    const BuiltModel& built = fit.built;
    size_t triangles = built.pieces.size();
    std::string text =
        std::to_string(points.pairs.size()) + " control points, " + std::to_string(built.model->PieceCount()) +
        " pieces: piece 0 " +
        (IsNearestSideXForm(built.model->PieceXForm(0)) ? "none (outside, the triangle of the nearest hull edge)"
         : IsNoValueXForm(built.model->PieceXForm(0))   ? "none"
                                                        : "the spline's affine part") +
        ", pieces 1 to " + std::to_string(triangles) + " exact affines on the triangles of " +
        std::to_string(fit.vertices) + " vertices";
    if (built.outsidePieces > 0) {
        text += ", pieces " + std::to_string(triangles + 1) + " to " + std::to_string(triangles + built.outsidePieces) +
                (built.outside == OutsideKind::Skirt ? " a skirt beyond the hull" : " beyond the hull");
    }
    text += "\nwithin " + ShortestText(fit.achieved) + " of the thin-plate spline at " + std::to_string(fit.samples) +
            " samples over " + ShortestText(fit.extent.minX) + " " + ShortestText(fit.extent.minY) + " to " +
            ShortestText(fit.extent.maxX) + " " + ShortestText(fit.extent.maxY) + " (tolerance " +
            ShortestText(fit.tolerance) + ")\n" + DescribeOutside(built);
    return text;
}

} // namespace piecewise::kit
