/*
 * Turns control points into a piecewise model and words the reports about it. FitControlPoints
 * drops repeated points, then either builds piece 0 alone for two points or triangulates the
 * sources and builds one piece per triangle, checking for overflow before and after. The Describe
 * functions and FoldedWarning only read the BuiltModel. Triangle corners and the worst residual
 * are indexes into points.pairs and points.lines, so the reports need the same ControlPoints as
 * the fit left them.
 */
#include "fit/ControlPointFit.h"

#include <cmath>
#include <cstdio>

#include "fit/Delaunay.h"
#include "fit/HullJump.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"
#include "text/CountText.h"

namespace piecewise::kit {

namespace {

// Two points enclose no triangle: the model is piece 0 alone, which must then map every point.
BuiltModel FitTwoControlPoints(ControlPoints& points, DefaultKind kind, const std::string& label,
                               const OutsideOptions& outside)
{
    // Both kinds depend on triangles for an image outside them, and here every place is outside.
    if (outside.kind == OutsideKind::None || outside.kind == OutsideKind::NearestSide) {
        throw Error(label + ": 2 control points enclose no triangle, so --outside " + OutsideKindName(outside.kind) +
                    " would leave no point an image; leave it out for a helmert piece 0 alone");
    }
    BuiltModel built;
    try {
        // The empty triangle list leaves piece 0 as the whole model, and default options are
        // passed because there is no hull for the caller's choice to act on.
        built = BuildTriangleModel(points.pairs, {}, kind, OutsideOptions{});
    } catch (const Error& e) {
        // Rethrown to put the label in front; ReportChain is handed on so that the new error keeps
        // it.
        throw Error(label + ": " + e.what(), e.ReportChain());
    }
    // Without a hull there is no edge to jump across, so the jump is a plain zero and not NaN,
    // which DescribeOutside reads as no value.
    built.hullJump = 0.0;
    points.notes.push_back("2 control points enclose no triangle: the model is piece 0 alone, a " +
                           std::string(DefaultKindName(kind)) + " through both");
    return built;
}

} // namespace

BuiltModel FitControlPoints(ControlPoints& points, DefaultKind kind, const std::string& label,
                            const OutsideOptions& outside)
{
    // Repeats go before the counts are tested, so three points of which one is dropped as a repeat
    // take the two-point path. This changes the caller's points.
    RemoveRepeatedPoints(points, label);
    if (points.pairs.size() == 2) {
        return FitTwoControlPoints(points, kind, label, outside);
    }
    if (points.pairs.size() < 3) {
        throw Error(label + ": " +
                    Counted(static_cast<int64_t>(points.pairs.size()), "control point", "control points") +
                    "; a fit needs at least 2");
    }
    // Copied in the order of pairs, so a corner index from DelaunayTriangles also picks the
    // matching pair and line.
    std::vector<Point> sources;
    sources.reserve(points.pairs.size());
    for (const PointPair& p : points.pairs) {
        sources.push_back(p.source);
    }
    std::vector<Triangle> triangles = DelaunayTriangles(sources);
    if (triangles.empty()) {
        throw Error(label + ": all source points lie on one line; they enclose no triangle");
    }
    // Coordinates so large that a triangle's area overflows would pass the triangle off as flat.
    for (const Triangle& t : triangles) {
        const PointPair& a = points.pairs[t[0]];
        const PointPair& b = points.pairs[t[1]];
        const PointPair& c = points.pairs[t[2]];
        // Source and target are tested apart, since either side alone may overflow: a triangle
        // with sides near 1e200 has an area near 1e400, beyond a double. isfinite also catches the
        // NaN that infinity minus infinity gives.
        if (!std::isfinite(TwiceSignedArea(a.source, b.source, c.source)) ||
            !std::isfinite(TwiceSignedArea(a.target, b.target, c.target))) {
            throw Error(label + ": the coordinates are too large to fit: the area of the triangle of lines " +
                        std::to_string(points.lines[t[0]]) + ", " + std::to_string(points.lines[t[1]]) + ", " +
                        std::to_string(points.lines[t[2]]) + " overflows");
        }
    }
    BuiltModel built;
    try {
        built = BuildTriangleModel(points.pairs, triangles, kind, outside);
        // Kept inside the try so that an error from measuring the jump gets the label too.
        built.hullJump = LargestHullJump(*built.model, points.pairs, built.pieces, built.affines);
    } catch (const Error& e) {
        throw Error(label + ": " + e.what(), e.ReportChain());
    }
    const Residuals& r = built.defaultResiduals;
    // Areas can be finite while the sums behind the residuals are not, so piece 0 is checked
    // separately once the model is built.
    if (!std::isfinite(r.rms) || !std::isfinite(r.worst)) {
        throw Error(label + ": the coordinates are too large to fit: the residuals of piece 0 overflow");
    }
    return built;
}

std::string DescribeOutside(const BuiltModel& built)
{
    char line[160];
    if (built.pieces.empty()) {
        return "no triangles: piece 0 maps every point\n";
    }
    // NaN marks a jump that cannot be measured, so the text says "no value" where a number would
    // stand.
    if (std::isnan(built.hullJump)) {
        std::snprintf(line, sizeof line, "outside the triangles: %s (no value)\n", OutsideKindName(built.outside));
    } else {
        std::snprintf(line, sizeof line, "outside the triangles: %s, largest jump at the hull %.3g\n",
                      OutsideKindName(built.outside), built.hullJump);
    }
    return line;
}

std::string FoldedWarning(const BuiltModel& built, const ControlPoints& points, bool triangleCorners)
{
    std::string text;
    // With triangleCorners each folded triangle is named by the input lines of its corners;
    // otherwise only their number is given, as the fold is put down to the spline.
    if (triangleCorners) {
        for (const Triangle& t : built.folded) {
            text += "the image of the triangle of lines " + std::to_string(points.lines[t[0]]) + ", " +
                    std::to_string(points.lines[t[1]]) + ", " + std::to_string(points.lines[t[2]]) +
                    " is folded over\n";
        }
    } else if (!built.folded.empty()) {
        text += "folded over: the images of " +
                Counted(static_cast<int64_t>(built.folded.size()), "triangle", "triangles") +
                " (the spline folds the plane there)\n";
    }
    if (built.foldedOutside > 0) {
        text += "folded over: the images of " + Counted(built.foldedOutside, "skirt piece", "skirt pieces") +
                " beyond the hull\n";
    }
    // An empty result means nothing folded, so the advice below is added only after at least one
    // finding.
    if (text.empty()) {
        return text;
    }
    return text + "where the map folds, two places get one image and the inverse takes one of them: look for a "
                  "control point placed wrong or with its target swapped, or drop one of a row of nearly "
                  "collinear points along the edge (their thin triangles fold at the least error)\n";
}

std::string DescribeFit(const BuiltModel& built, const ControlPoints& points, DefaultKind kind)
{
    int32_t triangles = static_cast<int32_t>(built.pieces.size());
    bool noValue = IsNoValueXForm(built.model->PieceXForm(0));
    // The nearest-side test comes first, so such a piece 0 gets its own wording even if it would
    // also count as having no value.
    std::string pieceZero = IsNearestSideXForm(built.model->PieceXForm(0))
                                ? std::string("none (outside, the triangle of the nearest hull edge)")
                            : noValue ? std::string("none")
                                      : std::string(DefaultKindName(kind)) + " least squares";
    std::string text = Counted(static_cast<int64_t>(points.pairs.size()), "control point", "control points") + ", " +
                       Counted(built.model->PieceCount(), "piece", "pieces") + ": piece 0 " + pieceZero + ", ";
    if (triangles == 0) {
        text += "no exact affines on the Delaunay triangles";
    } else if (triangles == 1) {
        text += "piece 1 an exact affine on a Delaunay triangle";
    } else {
        text += "pieces 1 to " + std::to_string(triangles) + " exact affines on the Delaunay triangles";
    }
    // Outside pieces are numbered on from the triangles: with 4 triangles and 3 outside pieces,
    // the triangles are 1 to 4 and the rest 5 to 7.
    if (built.outsidePieces > 0) {
        text += ", pieces " + std::to_string(triangles + 1) + " to " + std::to_string(triangles + built.outsidePieces) +
                (built.outside == OutsideKind::Skirt ? " a skirt beyond the hull" : " beyond the hull");
    }
    text += '\n';
    text += DescribeOutside(built);
    // A piece 0 that gives no value has no residuals to report, so the text ends here.
    if (noValue) {
        return text;
    }
    const Residuals& r = built.defaultResiduals;
    text += "piece 0 residuals: RMS " + ShortestText(r.rms) + ", worst " + ShortestText(r.worst);
    // A negative worstIndex means there is no point to name, and it must not reach the lookups
    // below.
    if (r.worstIndex >= 0) {
        const PointPair& p = points.pairs[r.worstIndex];
        text += " at line " + std::to_string(points.lines[r.worstIndex]) + " (" + ShortestText(p.source.x) + " " +
                ShortestText(p.source.y) + ")";
    }
    text += "\n";
    return text;
}

} // namespace piecewise::kit
