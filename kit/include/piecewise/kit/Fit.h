// Fitting a model to control points held in memory: exact affines on the Delaunay triangles of
// the source points (or on triangles refined from their thin-plate spline), and a default piece
// for everywhere else.
#ifndef PIECEWISE_KIT_FIT_H
#define PIECEWISE_KIT_FIT_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/ControlPointFile.h"
#include "piecewise/kit/DefaultKind.h"
#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/Outside.h"
#include "piecewise/kit/Size.h"

namespace piecewise::kit {

enum class FitMethod {
    Triangles,       // the Delaunay triangles of the control points
    ThinPlateSpline, // the points' thin-plate spline, refined into triangles within a tolerance
};

struct FitExtent {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// What is left unset takes the tool's defaults.
struct FitOptions {
    std::optional<DefaultKind>
        kind; // piece 0 for Triangles: affine when unset (helmert for two points); refused with tps or None
    FitMethod method = FitMethod::Triangles;
    std::optional<double> tolerance; // tps: largest distance from the spline, in target units
    // tps: what the triangles cover, in the source (pixel) plane of the control points' x y: the
    // image when one is given, else the points' box, 10% larger.
    std::optional<FitExtent> extent;
    std::optional<Size> image;          // tps: the image the source points lie on, 0 0 to columns rows
    std::optional<OutsideKind> outside; // unset: the skirt (piece 0 alone for an Identity kind)
    std::optional<double> margin;       // how far pieces beyond the hull reach (the extent's diagonal)
};

struct FitResult {
    Model model;
    std::vector<PointPair> points;    // the points fitted: the given ones, repeats dropped
    std::vector<Triangle> triangles;  // triangles[i - 1] is piece i; indices into points
    std::vector<Triangle> degenerate; // triangles without area in the source, left to piece 0
    std::vector<Triangle> flat;       // pieces whose image has no area (an inverse leaves them out)
    std::vector<Triangle> folded;     // pieces whose image is turned over against the rest
    double rms = 0.0;                 // piece 0's residuals over the points
    double worst = 0.0;
    int32_t worstIndex = -1;        // into points
    std::vector<int64_t> lines;     // where points[i] came from: its line (a point's number from 1 in memory)
    std::vector<std::string> notes; // repeats dropped and the like, one line each
    // Folded triangles (with advice) and those whose image has no area, named by their points'
    // lines, one line each; what the tool prints as warnings.
    std::vector<std::string> warnings;
    std::string summary; // what the tool prints: the pieces and piece 0's residuals, lines ending in '\n'
    // The largest distance between the images on either side of the hull (NaN with no value
    // outside): about 0 for the skirt, the residuals at the hull for piece 0 alone.
    double hullJump = 0.0;
    int32_t outsidePieces = 0; // pieces after the triangles (the skirt's, nearest-centroid's)
    // A tps fit's triangles have corners that are no control point: the lists above stay empty
    // for it, and these say how near the spline it came.
    double tolerance = 0.0;
    double achieved = 0.0;
};

// Two distinct points enclose no triangle: the model is piece 0 alone, a helmert unless the kind
// says otherwise. Throws Error for fewer than two distinct points, all source points on one line, a source
// point repeated with a different target, or too few points for the default kind (Identity is
// not fitted: it keeps points outside the triangles where they are).
// The checks Fit makes of choices that do not go together, alone, with each option named as
// optionPrefix + its name ("--" + "margin" for a command line). Throws Error.
PIECEWISE_KIT_API void CheckFitOptions(const FitOptions& options, const std::string& optionPrefix);

PIECEWISE_KIT_API FitResult Fit(std::span<const PointPair> points, DefaultKind kind = DefaultKind::Affine);
// The same with the tool's choices; also throws Error for choices that do not go together (as
// the tool refuses them), a tolerance or margin not above 0, an empty extent or image, or an
// extent that does not overlap the source points (it is in their plane, not the targets').
PIECEWISE_KIT_API FitResult Fit(std::span<const PointPair> points, const FitOptions& options);
// The same for the points of a control point file: the messages and warnings name label and the
// file's lines, the file's notes come first, and the model carries the file's CRS as its output CRS.
PIECEWISE_KIT_API FitResult Fit(const ControlPointFile& file, const FitOptions& options, const std::string& label);

} // namespace piecewise::kit

#endif
