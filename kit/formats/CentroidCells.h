// Whether a model's pieces beyond its triangles are what a triangulation file's nearest_centroid
// fallback gives. A model does not record how its outside was made, so each such piece is checked
// by where it lies: within the cell of points nearest one triangle's centroid and with that
// triangle's affine, or in the thin band that nearest-centroid lays along a triangle's side first.
#ifndef PIECEWISE_KIT_CENTROIDCELLS_H
#define PIECEWISE_KIT_CENTROIDCELLS_H

#include <array>
#include <cstdint>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

using PieceAffine = std::array<double, 6>;

struct CellTriangle {
    int32_t piece = 0;
    std::array<Point, 3> corners{};
    PieceAffine affine{};
};

struct CellPiece {
    int32_t piece = 0;
    std::vector<Point> ring; // the piece's outline, in its region's order
    PieceAffine affine{};
};

// True when `ring` lies within `reach` of the side between two of `triangle`'s corners, two of
// its own corners being those two.
bool IsAlongSide(const std::vector<Point>& ring, const std::array<Point, 3>& triangle, double reach);

// How wide the band along the sides may be for triangles over this extent: nearest-centroid's
// band (a millionth of the diagonal) stretched at most tenfold at a sharp corner, doubled for
// rounding.
double SideBandReach(const Extent& triangles);

// Throws Error naming the first piece that is neither within `reach` of a side of a triangle with
// its affine, nor convex and within the nearest-centroid cell of a triangle with its affine.
void CheckCentroidCells(const std::vector<CellTriangle>& triangles, const std::vector<CellPiece>& pieces, double reach);

} // namespace piecewise::kit

#endif
