// Weighing control points: for each point, the default piece's residual and the leave-one-out
// error (fit without the point, map its source, compare with its target), with outliers flagged.
// Models through the triangles or the spline pass through every point, so their own residuals
// are zero; the leave-one-out error is what shows a point placed wrong.
#ifndef PIECEWISE_KIT_CHECK_H
#define PIECEWISE_KIT_CHECK_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/ControlPointFile.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Size.h"

namespace piecewise::kit {

struct CheckOptions {
    FitOptions fit;            // method, default kind and outside as a fit takes them
    std::optional<Size> image; // the image the sources lie on: the share the hull covers is reported
};

enum class CheckStatus {
    Fitted,   // weighed with the others
    Repeat,   // the same pair as an earlier line: takes that line's values
    Conflict, // the same source as another line with a different target: left out, no values
    Disabled, // enable 0 in the file: in no fit; its values are against the model of the others
};

struct CheckRow {
    int64_t line = 0;
    bool enabled = true;
    PointPair pair;
    CheckStatus status = CheckStatus::Fitted;
    // Piece 0 of the fit of all points at the source, less the target (NaN where piece 0 has no
    // value).
    Point defaultResidual;
    double defaultLength = 0.0;
    // The fit without this point at its source, less the target (NaN where it has no value).
    Point leaveOneOut;
    double leaveOneOutLength = 0.0;
    // On the hull of the points: left out, it lies outside the others and is mapped by the
    // outside rule (or the spline's extrapolation). Never an outlier.
    bool extrapolated = false;
    bool outlier = false;
};

struct CheckSummary {
    double defaultRms = 0.0, defaultWorst = 0.0;
    int64_t defaultWorstLine = 0; // 0 when there is none
    double leaveOneOutRms = 0.0, leaveOneOutWorst = 0.0;
    int64_t leaveOneOutWorstLine = 0;
    // The outlier rule: a leave-one-out length above median + 3 * 1.4826 * MAD of the lengths
    // of the points not extrapolated (with a MAD of 0, above the median by more than 1e-9 of
    // the targets' diagonal), and no smaller than any of its Delaunay neighbours' (a point placed
    // wrong bends theirs too).
    double median = 0.0, scaledMad = 0.0, threshold = 0.0;
    int64_t outliers = 0;
    int64_t extrapolated = 0;
    std::vector<std::string> conflicts; // "lines 4 and 9: source 10 20 with targets ...", one each
    std::optional<double> hullShare;    // of the image's area, with an image
};

struct CheckResult {
    FitMethod method = FitMethod::Triangles;
    std::vector<CheckRow> rows;      // one per control point given (disabled ones too), in their order
    std::vector<Triangle> triangles; // the Delaunay triangles of the points weighed, indices into rows
    std::vector<int32_t> hull;       // the hull's corners, counter-clockwise, indices into rows
    // With an image: its outline (0 0 to columns rows in the source plane, each side in steps)
    // through the model of all the points, in the targets' plane; NaN where the model has no
    // value. Empty without an image.
    std::vector<Point> footprint;
    std::vector<std::string> notes; // the file's notes, points whose refit failed, one line each
    std::string rule;               // the outlier rule in words
    CheckSummary summary;
};

// Throws Error (naming label) for options that do not go together (as Fit refuses them), fewer
// than three distinct points, all sources on one line, or a spline over more than 10,000 points.
PIECEWISE_KIT_API CheckResult Check(const ControlPointFile& file, const CheckOptions& options,
                                    const std::string& label);
// Points in memory: their lines are their numbers from 1.
PIECEWISE_KIT_API CheckResult Check(std::span<const PointPair> points, const CheckOptions& options);

// One self-contained HTML page (no network, no external script): an SVG map of the points on
// their targets over the triangles, an arrow per point for its leave-one-out error on a stated
// scale, the table sortable by any column (a row lit while its point is hovered), the summary.
PIECEWISE_KIT_API std::string CheckReportHtml(const CheckResult& result, const std::string& title);

} // namespace piecewise::kit

#endif
