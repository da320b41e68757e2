// Builds a model from a triangulated set of point pairs: one exact affine per triangle, with the
// triangle as source region and its image as destination region, and a fitted default piece.
#ifndef PIECEWISE_KIT_MODELBUILDER_H
#define PIECEWISE_KIT_MODELBUILDER_H

#include <array>
#include <memory>
#include <vector>

#include "fit/OutsidePieces.h"
#include "host/HostHandles.h"
#include "piecewise/kit/DefaultKind.h"
#include "piecewise/kit/Geometry.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

struct Residuals {
    double rms = 0.0;
    double worst = 0.0;
    int32_t worstIndex = -1; // index into the point pairs, -1 without points
};

struct BuiltModel {
    std::unique_ptr<PiecewiseXForm> model;      // owned by the caller
    std::vector<Triangle> pieces;               // pieces[i - 1] is the triangle of piece i
    std::vector<Triangle> degenerate;           // triangles without area in the source, left out
    std::vector<Triangle> flat;                 // pieces whose image has no area: their singular affine maps
                                                // them, and an inverse leaves them out
    std::vector<Triangle> folded;               // pieces whose image is turned over against the rest
    std::vector<std::array<double, 6>> affines; // affines[i - 1] maps piece i
    Residuals defaultResiduals;                 // of piece 0 over every point pair
    int32_t outsidePieces = 0;                  // pieces beyond the hull, after the triangles
    OutsideKind outside = OutsideKind::Default; // what the pieces after the triangles are
    int32_t foldedOutside = 0;                  // skirt pieces whose image is turned over
    double hullJump = 0.0;                      // the fits measure it (fit/HullJump.h); NaN without a value outside
};

// Throws Error when the default piece cannot be fitted or the host refuses a piece. With
// OutsideKind::None piece 0 gives no value whatever `kind` says.
BuiltModel BuildTriangleModel(const std::vector<PointPair>& pairs, const std::vector<Triangle>& triangles,
                              DefaultKind kind, const OutsideOptions& outside = {});
// The same with a piece 0 of the caller's (taken over) and its residuals.
BuiltModel BuildTriangleModel(const std::vector<PointPair>& pairs, const std::vector<Triangle>& triangles,
                              XFormHandle defaultPiece, const Residuals& residuals, const OutsideOptions& outside);

// The default piece alone: the transform of the given kind fitted over the pairs (owned by the
// caller, release with jxfr_XFormFree) and its residuals.
jxfr_XForm* FitDefaultXForm(const std::vector<PointPair>& pairs, DefaultKind kind, Residuals& residuals);

} // namespace piecewise::kit

#endif
