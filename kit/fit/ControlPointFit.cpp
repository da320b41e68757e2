#include "fit/ControlPointFit.h"

#include "fit/Delaunay.h"
#include "piecewise/kit/Error.h"
#include "text/NumberText.h"

namespace piecewise::kit {

BuiltModel FitControlPoints(ControlPoints& points, DefaultKind kind, const std::string& label) {
    RemoveRepeatedPoints(points, label);
    if (points.pairs.size() < 3) {
        throw ToolError(label + ": " + std::to_string(points.pairs.size()) +
                        " control points; a fit needs at least 3");
    }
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
        return BuildTriangleModel(points.pairs, triangles, kind);
    } catch (const ToolError& e) {
        throw ToolError(label + ": " + e.what());
    }
}

std::string DescribeFit(const BuiltModel& built, const ControlPoints& points, DefaultKind kind) {
    std::string text = std::to_string(points.pairs.size()) + " control points, " +
                       std::to_string(built.model->PieceCount()) + " pieces: piece 0 " + DefaultKindName(kind) +
                       " least squares, pieces 1 to " + std::to_string(built.model->PieceCount() - 1) +
                       " exact affines on the Delaunay triangles\n";
    const Residuals& r = built.defaultResiduals;
    text += "piece 0 residuals: RMS " + ShortestText(r.rms) + ", worst " + ShortestText(r.worst);
    if (r.worstIndex >= 0) {
        const PointPair& p = points.pairs[r.worstIndex];
        text += " at line " + std::to_string(points.lines[r.worstIndex]) + " (" + ShortestText(p.source.x) + " " +
                ShortestText(p.source.y) + ")";
    }
    text += "\n";
    return text;
}

} // namespace piecewise::kit
