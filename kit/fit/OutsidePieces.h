// What a triangle model does outside its triangles: pieces beyond the hull that carry on the
// affine of the triangle nearest a point (a piece 0 without a value is the model's own concept,
// in model/NoValuePiece.h).
#ifndef PIECEWISE_KIT_OUTSIDEPIECES_H
#define PIECEWISE_KIT_OUTSIDEPIECES_H

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/NoValuePiece.h"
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

// The thin pieces that nearest-centroid lays along the hull first, for a hull whose vertices span
// `diagonal`: edges as HullEdges gives them, affines[e.triangle] each edge's triangle's affine.
std::vector<ExtraPiece> HullBandPieces(const std::vector<PointPair>& vertices, const std::vector<HullEdge>& edges,
                                       const std::vector<std::array<double, 6>>& affines, double diagonal);

// The pieces beyond the hull of `triangles` (indices into `vertices`, affines[t] the affine of
// triangles[t]) for nearest-centroid; none for the other kinds (nearest-side needs none: its
// piece 0 sends the kit's mapping to the nearest triangle, see model/NearestSide.h). The hull is
// the set of edges that belong to one triangle only, so a triangulation with holes or bays gets
// pieces along those edges too.
std::vector<ExtraPiece> OutsidePieces(const std::vector<PointPair>& vertices, const std::vector<Triangle>& triangles,
                                      const std::vector<std::array<double, 6>>& affines, const OutsideOptions& options);

} // namespace piecewise::kit

#endif
