/*
 * Runs a fit from options to result, for points in memory or read from a file. Both ways check the
 * options first, put the points into one numbered list and hand it to FitHeld, which takes the
 * triangle or the spline path and fills the result. Points from a file also bring their notes,
 * their CRS and, for a spline, the size of their image.
 */
#include "piecewise/kit/Fit.h"

#include <cmath>
#include <utility>

#include "fit/ControlPointFit.h"
#include "fit/ControlPointList.h"
#include "fit/FitChoices.h"
#include "fit/SplineModelFit.h"
#include "piecewise/kit/Error.h"
#include "text/CountText.h"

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
    // Negated so that NaN, which fails every comparison, is refused too; isfinite catches
    // infinity. An unset tolerance passes.
    if (options.tolerance && !(*options.tolerance > 0 && std::isfinite(*options.tolerance))) {
        throw Error("tolerance: must be a number above 0");
    }
    if (options.margin && !(*options.margin > 0 && std::isfinite(*options.margin))) {
        throw Error("margin: must be a number above 0");
    }
    if (options.extent) {
        const FitExtent& e = *options.extent;
        // A NaN bound fails this test as well, and so does an extent of zero width or height.
        if (!(e.minX < e.maxX && e.minY < e.maxY)) {
            throw Error("extent: XMIN must be below XMAX and YMIN below YMAX");
        }
    }
    if (options.image && !(options.image->columns > 0 && options.image->rows > 0)) {
        throw Error("image: columns and rows must be above 0");
    }
}

// Splits at newlines without an empty entry at the end: "a\nb\n" gives "a" and "b". Empty text
// gives no lines, so a fit without folds gets no blank warning.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // Without a further newline end is npos, and the length is then at least what is left, so
        // substr takes the rest.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The corners must be indices into this very list, with repeats already gone; otherwise the
// message names the wrong lines.
std::string TriangleOfLines(const Triangle& t, const ControlPoints& points)
{
    return "the triangle of lines " + std::to_string(points.lines[t[0]]) + ", " + std::to_string(points.lines[t[1]]) +
           ", " + std::to_string(points.lines[t[2]]);
}

std::vector<std::string> FlatWarnings(const BuiltModel& built, const ControlPoints& points)
{
    std::vector<std::string> warnings;
    for (const Triangle& t : built.flat) {
        warnings.push_back("the image of " + TriangleOfLines(t, points) +
                           " has no area; its flat affine maps it, and an inverse leaves it out");
    }
    return warnings;
}

// The spline's triangles mostly have corners that are no control point: they are counted.
std::vector<std::string> SplineWarnings(const BuiltModel& built, const ControlPoints& points)
{
    std::vector<std::string> warnings = Lines(FoldedWarning(built, points, false));
    if (!built.flat.empty()) {
        warnings.push_back("without area: the images of " +
                           Counted(static_cast<int64_t>(built.flat.size()), "triangle", "triangles") +
                           " (their flat affines map them, and an inverse leaves them out)");
    }
    return warnings;
}

FitResult ResultOf(BuiltModel built, ControlPoints held, DefaultKind kind)
{
    FitResult result;
    // The summary and the warnings read built and held, so they have to come before the moves
    // below, which empty both.
    result.summary = DescribeFit(built, held, kind);
    result.warnings = Lines(FoldedWarning(built, held, true));
    for (std::string& flat : FlatWarnings(built, held)) {
        result.warnings.push_back(std::move(flat));
    }
    result.model = Model(std::move(built.model));
    // These are the points without repeats. The triangles' corners count in this list, not in the
    // one the caller gave.
    result.points = std::move(held.pairs);
    result.triangles = std::move(built.pieces);
    result.degenerate = std::move(built.degenerate);
    result.flat = std::move(built.flat);
    result.folded = std::move(built.folded);
    result.rms = built.defaultResiduals.rms;
    result.worst = built.defaultResiduals.worst;
    result.worstIndex = built.defaultResiduals.worstIndex;
    result.lines = std::move(held.lines);
    result.hullJump = built.hullJump;
    result.outsidePieces = built.outsidePieces;
    result.notes = std::move(held.notes);
    return result;
}

FitResult FitHeld(ControlPoints held, const FitOptions& options, const std::string& label)
{
    if (options.method == FitMethod::Triangles) {
        // Two points fix a similarity and no more (counted once repeats are gone).
        RemoveRepeatedPoints(held, label);
        // Three pairs of which one is a repeat count as two here and give Helmert. A kind that was
        // chosen is kept whatever the count.
        DefaultKind kind = options.kind.value_or(held.pairs.size() == 2 ? DefaultKind::Helmert : DefaultKind::Affine);
        BuiltModel built = FitControlPoints(held, kind, label, OutsideOptionsOf(options));
        return ResultOf(std::move(built), std::move(held), kind);
    }
    SplineModel fit = FitSplineModel(held, SplineFitOptionsOf(options), label);
    FitResult result;
    result.summary = DescribeSplineFit(fit, held);
    result.warnings = SplineWarnings(fit.built, held);
    result.hullJump = fit.built.hullJump;
    result.outsidePieces = fit.built.outsidePieces;
    result.model = Model(std::move(fit.built.model));
    result.points = std::move(held.pairs);
    result.lines = std::move(held.lines);
    result.notes = std::move(held.notes);
    // Tolerance and achieved are filled on this path only; the triangle path fills rms, worst and
    // the triangle lists instead.
    result.tolerance = fit.tolerance;
    result.achieved = fit.achieved;
    return result;
}

} // namespace

// Looks only at how the choices go together, not at their values: a negative tolerance with the
// spline method passes here and is refused in Fit.
void CheckFitOptions(const FitOptions& options, const std::string& optionPrefix)
{
    CheckFitChoices(options, optionPrefix);
}

FitResult Fit(std::span<const PointPair> points, DefaultKind kind)
{
    FitOptions options;
    options.kind = kind;
    return Fit(points, options);
}

FitResult Fit(std::span<const PointPair> points, const FitOptions& options)
{
    // Values come before combinations: a tolerance of -1 with the triangle method is reported as a
    // bad value, not as a choice out of place.
    CheckValues(options);
    CheckFitChoices(options, "");
    return FitHeld(Numbered(points), options, kLabel);
}

FitResult Fit(const ControlPointFile& file, const FitOptions& options, const std::string& label)
{
    CheckValues(options);
    CheckFitChoices(options, "");
    ControlPoints held{file.pairs, file.lines, file.notes, file.crs, {}, {}};
    // Later steps look up a line for each pair, so lists of unequal length would be read out of
    // range. The points are then numbered from 1. Numbered starts a new list, hence the notes are
    // copied again.
    if (held.lines.size() != held.pairs.size()) {
        held = Numbered(file.pairs);
        held.notes = file.notes;
    }
    // Goes in front, so the note on disabled points is read before the file's own notes and the
    // one on repeats, which is appended later.
    if (!file.disabledPairs.empty()) {
        held.notes.insert(
            held.notes.begin(),
            Counted(static_cast<int64_t>(file.disabledPairs.size()), "disabled point", "disabled points") + " skipped");
    }
    // A spline over a raster's GCPs covers the whole image unless told otherwise.
    FitOptions chosen = options;
    // An image or extent from the caller wins over the file's. The triangle method is left alone,
    // as it has no use for an image.
    if (chosen.method == FitMethod::ThinPlateSpline && !chosen.image && !chosen.extent && file.image) {
        chosen.image = file.image;
    }
    FitResult result = FitHeld(std::move(held), chosen, label);
    result.model.SetCrs(ModelCrs{"", file.crs});
    return result;
}

} // namespace piecewise::kit
