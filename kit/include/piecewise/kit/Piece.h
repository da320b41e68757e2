// What a model says about one of its pieces.
#ifndef PIECEWISE_KIT_PIECE_H
#define PIECEWISE_KIT_PIECE_H

#include <cstdint>
#include <string>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

struct Piece {
    int32_t index = 0; // 0 is the default piece, taking every point no region of the others holds
    std::string kind;  // "affine", "projective", "poly2", ...; steps joined by "+"
    // The regions' polygons (rings as in Geometry.h); both empty for piece 0 and for a piece
    // without a region, which never takes a point.
    std::vector<PolygonRings> source;
    std::vector<PolygonRings> destination;
    Extent sourceExtent;
    Extent destinationExtent;
};

} // namespace piecewise::kit

#endif
