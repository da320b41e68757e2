#include "piecewise/kit/Fit.h"

#include <utility>

#include "fit/ControlPointFit.h"
#include "formats/ControlPoints.h"

namespace piecewise::kit {

FitResult Fit(std::span<const PointPair> points, DefaultKind kind) {
    ControlPoints held;
    held.pairs.assign(points.begin(), points.end());
    // The fit's messages name lines; for points in memory the line is the point's number.
    held.lines.reserve(held.pairs.size());
    for (size_t i = 0; i < held.pairs.size(); ++i) {
        held.lines.push_back(static_cast<int64_t>(i) + 1);
    }
    BuiltModel built = FitControlPoints(held, kind, "control points");
    FitResult result;
    result.model = Model(std::move(built.model));
    result.points = std::move(held.pairs);
    result.triangles = std::move(built.pieces);
    result.degenerate = std::move(built.degenerate);
    result.flat = std::move(built.flat);
    result.folded = std::move(built.folded);
    result.rms = built.defaultResiduals.rms;
    result.worst = built.defaultResiduals.worst;
    result.worstIndex = built.defaultResiduals.worstIndex;
    result.notes = std::move(held.notes);
    return result;
}

} // namespace piecewise::kit
