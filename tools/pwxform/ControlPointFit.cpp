/*
 * Builds a piecewise model from control points and words a report on it. Repeated points are
 * removed first, the remaining source points are triangulated, and pairs and triangles together
 * become the model. The removal changes the caller's ControlPoints, and DescribeFit has to be
 * given that same reduced object, because the worst residual is an index into it.
 */
#include "ControlPointFit.h"

#include "NumberText.h"
#include "ToolError.h"
#include "Triangulation.h"

namespace pwx {

BuiltModel FitControlPoints(ControlPoints& points, DefaultKind kind, const std::string& label,
                            const OutsideOptions& outside) {
    RemoveRepeatedPoints(points, label);
    // Counted after the removal, so a list cut from 4 pairs to 2 is refused.
    if (points.pairs.size() < 3) {
        throw ToolError(label + ": " + std::to_string(points.pairs.size()) +
                        " control points; a fit needs at least 3");
    }
    // Kept in the order of points.pairs, so the triangles found on sources also fit the pairs
    // passed to BuildTriangleModel.
    std::vector<Point> sources;
    sources.reserve(points.pairs.size());
    for (const PointPair& p : points.pairs) {
        sources.push_back(p.source);
    }
    std::vector<Triangle> triangles = DelaunayTriangles(sources);
    if (triangles.empty()) {
        throw ToolError(label + ": all source points lie on one line; they enclose no triangle");
    }
    try {
        return BuildTriangleModel(points.pairs, triangles, kind, outside);
    } catch (const ToolError& e) {
        // BuildTriangleModel is not given the label, so its message gets it here.
        throw ToolError(label + ": " + e.what());
    }
}

std::string DescribeFit(const BuiltModel& built, const ControlPoints& points, DefaultKind kind) {
    // One entry per triangle, and piece 0 comes before them: with 4 triangles and 3 outside pieces
    // the text says 1 to 4, then 5 to 7.
    size_t triangles = built.pieces.size();
    bool noValue = IsNoValueXForm(built.model->PieceXForm(0));
    std::string text = std::to_string(points.pairs.size()) + " control points, " +
                       std::to_string(built.model->PieceCount()) + " pieces: piece 0 " +
                       (noValue ? std::string("none") : std::string(DefaultKindName(kind)) + " least squares") +
                       ", pieces 1 to " + std::to_string(triangles) + " exact affines on the Delaunay triangles";
    if (built.outsidePieces > 0) {
        text += ", pieces " + std::to_string(triangles + 1) + " to " + std::to_string(triangles + built.outsidePieces) +
                " beyond the hull";
    }
    text += "\n";
    // Without a fitted piece 0 there are no residuals to report.
    if (noValue) {
        return text;
    }
    const Residuals& r = built.defaultResiduals;
    text += "piece 0 residuals: RMS " + ShortestText(r.rms) + ", worst " + ShortestText(r.worst);
    // A negative index means there is no worst point to name. lines runs parallel to pairs and
    // gives the input line.
    if (r.worstIndex >= 0) {
        const PointPair& p = points.pairs[r.worstIndex];
        text += " at line " + std::to_string(points.lines[r.worstIndex]) + " (" + ShortestText(p.source.x) + " " +
                ShortestText(p.source.y) + ")";
    }
    text += "\n";
    return text;
}

} // namespace pwx
