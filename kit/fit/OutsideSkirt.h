// The skirt: triangles from the hull of a triangle model out to a ring at the margin, each
// mapped by the affine its three corners fix. A hull corner's image is its target, as in the
// triangles; a ring point's image is piece 0's. The map is then continuous at the hull and
// continuous with piece 0 along the ring (exactly so for an affine piece 0), and the affine of
// a sliver on the hull is never carried beyond it.
#ifndef PIECEWISE_KIT_OUTSIDESKIRT_H
#define PIECEWISE_KIT_OUTSIDESKIRT_H

#include <array>
#include <vector>

#include "fit/OutsidePieces.h"
#include "piecewise/kit/Geometry.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

struct Skirt {
    std::vector<ExtraPiece> pieces;
    int32_t folded = 0; // pieces whose image is turned over against the triangles'
};

// `triangles` index `vertices`; `mostlyTurned` says whether most triangles' images are turned
// over (a map with y up). The ring is the box of the triangles' vertices grown by `margin` on
// every side (0: by its diagonal). Throws Error when piece 0 cannot map the ring.
Skirt SkirtPieces(const std::vector<PointPair>& vertices, const std::vector<Triangle>& triangles,
                  const jxfr_XForm* pieceZero, bool mostlyTurned, double margin);
// The same from the triangles' hull edges (in HullEdges's order) and the box of their vertices.
Skirt SkirtAlongHull(const std::vector<PointPair>& vertices, const std::vector<HullEdge>& hull, const Extent& box,
                     const jxfr_XForm* pieceZero, bool mostlyTurned, double margin);

// The points through piece 0 alone. Throws Error when memory is short.
std::vector<Point> ThroughPieceZero(const jxfr_XForm* pieceZero, const std::vector<Point>& points);

} // namespace piecewise::kit

#endif
