#include "piecewise/kit/Fit.h"

#include <cmath>
#include <utility>

#include "fit/ControlPointFit.h"
#include "fit/FitChoices.h"
#include "fit/SplineModelFit.h"
#include "formats/ControlPoints.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

constexpr const char* kLabel = "control points";

// The fit's messages name lines; for points in memory the line is the point's number.
ControlPoints Numbered(std::span<const PointPair> points)
{
    ControlPoints held;
    held.pairs.assign(points.begin(), points.end());
    held.lines.reserve(held.pairs.size());
    for (size_t i = 0; i < held.pairs.size(); ++i) {
        held.lines.push_back(static_cast<int64_t>(i) + 1);
    }
    return held;
}

// What the tool's option parser refuses before the shared checks see it.
void CheckValues(const FitOptions& options)
{
    if (options.tolerance && !(*options.tolerance > 0 && std::isfinite(*options.tolerance))) {
        throw Error("tolerance: must be a number above 0");
    }
    if (options.margin && !(*options.margin > 0 && std::isfinite(*options.margin))) {
        throw Error("margin: must be a number above 0");
    }
    if (options.extent) {
        const FitExtent& e = *options.extent;
        if (!(e.minX < e.maxX && e.minY < e.maxY)) {
            throw Error("extent: XMIN must be below XMAX and YMIN below YMAX");
        }
    }
    if (options.image && !(options.image->columns > 0 && options.image->rows > 0)) {
        throw Error("image: columns and rows must be above 0");
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

FitResult ResultOf(BuiltModel built, ControlPoints held)
{
    FitResult result;
    result.warnings = Lines(FoldedWarning(built, held, true));
    result.model = Model(std::move(built.model));
    result.points = std::move(held.pairs);
    result.triangles = std::move(built.pieces);
    result.degenerate = std::move(built.degenerate);
    result.flat = std::move(built.flat);
    result.folded = std::move(built.folded);
    result.rms = built.defaultResiduals.rms;
    result.worst = built.defaultResiduals.worst;
    result.worstIndex = built.defaultResiduals.worstIndex;
    result.hullJump = built.hullJump;
    result.outsidePieces = built.outsidePieces;
    result.notes = std::move(held.notes);
    return result;
}

} // namespace

FitResult Fit(std::span<const PointPair> points, DefaultKind kind)
{
    FitOptions options;
    options.kind = kind;
    return Fit(points, options);
}

FitResult Fit(std::span<const PointPair> points, const FitOptions& options)
{
    CheckValues(options);
    CheckFitChoices(options, "");
    ControlPoints held = Numbered(points);
    if (options.method == FitMethod::Triangles) {
        BuiltModel built =
            FitControlPoints(held, options.kind.value_or(DefaultKind::Affine), kLabel, OutsideOptionsOf(options));
        return ResultOf(std::move(built), std::move(held));
    }
    SplineModel fit = FitSplineModel(held, SplineFitOptionsOf(options), kLabel);
    FitResult result;
    result.model = Model(std::move(fit.built.model));
    result.points = std::move(held.pairs);
    result.notes = std::move(held.notes);
    result.tolerance = fit.tolerance;
    result.achieved = fit.achieved;
    result.hullJump = fit.built.hullJump;
    result.outsidePieces = fit.built.outsidePieces;
    result.warnings = Lines(FoldedWarning(fit.built, held, false));
    return result;
}

} // namespace piecewise::kit
