// What a triangle model does outside its triangles: pieces beyond the hull that carry on the
// affine of the triangle nearest a point, or a default piece that gives no value at all, or
// one that marks the nearest-side rule.
#ifndef PIECEWISE_KIT_OUTSIDEPIECES_H
#define PIECEWISE_KIT_OUTSIDEPIECES_H

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Outside.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

struct OutsideOptions {
    OutsideKind kind = OutsideKind::Default;
    double margin = 0.0; // how far beyond the hull the pieces reach; 0 for the extent's diagonal
};

// The names triangulation files give ("nearest_side").
std::optional<OutsideKind> OutsideKindOfFallback(const std::string& fallbackStrategy);

// A piece beyond the triangles: its source ring, the affine (X = c0 x + c1 y + c2,
// Y = c3 x + c4 y + c5) that maps it, and the ring's image. Corners it shares with a triangle
// have that triangle's own target there, so that no gap opens between the two images.
struct ExtraPiece {
    std::vector<Point> ring;
    std::array<double, 6> affine{};
    std::vector<Point> image;
};

// An edge of one triangle only, with that triangle (an index into the triangles given) and its
// outward unit normal. Edges without length are left out.
struct HullEdge {
    int32_t a = 0, b = 0; // vertex indices
    int32_t triangle = 0;
    double normalX = 0, normalY = 0;
};
std::vector<HullEdge> HullEdges(const std::vector<PointPair>& vertices, const std::vector<Triangle>& triangles);

// The pieces beyond the hull of `triangles` (indices into `vertices`, affines[t] the affine of
// triangles[t]) for nearest-centroid; none for the other kinds (nearest-side needs none: its
// piece 0 sends the kit's mapping to the nearest triangle, see model/NearestSide.h). The hull is
// the set of edges that belong to one triangle only, so a triangulation with holes or bays gets
// pieces along those edges too.
std::vector<ExtraPiece> OutsidePieces(const std::vector<PointPair>& vertices, const std::vector<Triangle>& triangles,
                                      const std::vector<std::array<double, 6>>& affines, const OutsideOptions& options);

// Piece 0 of a model without a value outside its pieces: a first-order polynomial whose
// coefficients, forward and inverse, are NaN, so that it maps every point to NaN and inverts by
// swapping its sets like any polynomial. Owned by the caller.
jxfr_XForm* CreateNoValueXForm(Jerr_ErrorReport** err);
bool IsNoValueXForm(const jxfr_XForm* xform);

// Piece 0 of a nearest-side model: the no-value piece with a title that tells the kit to map a
// point that no piece takes through the piece nearest to it (model/NearestSide.h). The title
// travels with the piece through copies, inversion and the model file; a host that uses the
// class alone gets NaN there, never a made-up value. Owned by the caller.
jxfr_XForm* CreateNearestSideXForm(Jerr_ErrorReport** err);
bool IsNearestSideXForm(const jxfr_XForm* xform);

// Titles that say what a piece is for, beyond what its regions and coefficients say: the
// pieces of a skirt, and piece 0 of a spline fit (the spline's affine part or its outside rule).
inline constexpr const Jtxt_Char* kSkirtTitle = u"outside: skirt";
inline constexpr const Jtxt_Char* kSplineTitle = u"thin-plate spline";
bool HasTitle(const jxfr_XForm* xform, const Jtxt_Char* title);
// Appends the title; throws Error when the host cannot.
void AddTitle(jxfr_XForm* xform, const Jtxt_Char* title);

// A copy of the model with piece 0 replaced by a placeholder when it gives no value, so that two
// such models compare by their pieces (NaN equals nothing); null when it already has a value.
// The placeholder is its own inverse and differs between none and nearest-side, so that those
// two outsides never compare the same.
// Throws Error when the host cannot make the copy.
std::unique_ptr<PiecewiseXForm> WithIdentityForNoValue(const PiecewiseXForm& model);

} // namespace piecewise::kit

#endif
