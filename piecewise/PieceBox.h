// Internal: the bounding box of a piece's source region, taken from its vertices on every call.
#ifndef PIECEWISE_PIECEBOX_H
#define PIECEWISE_PIECEBOX_H

#include <cstdint>

#include "hostkit/jmos.h"

namespace piecewise {

struct PieceBox {
    double minX;
    double maxX;
    double minY;
    double maxY;
};

// False for a piece that takes no point: no region, or a region without vertices.
inline bool HasBox(const Jmos_Region* region)
{
    return region != nullptr && region->vertexCount >= 1 && region->vertices != nullptr;
}

// Starts from vertex 0; the comparisons are strict and ordered, so a NaN coordinate of a later
// vertex never enters the box (one of vertex 0 leaves that axis unbounded).
inline PieceBox BoxOf(const Jmos_Region* region)
{
    const double* v = region->vertices;
    PieceBox box{v[0], v[0], v[1], v[1]};
    for (int32_t k = 1; k < region->vertexCount; ++k) {
        const double x = v[2 * k];
        const double y = v[2 * k + 1];
        if (box.minX > x) {
            box.minX = x;
        }
        if (x > box.maxX) {
            box.maxX = x;
        }
        if (box.minY > y) {
            box.minY = y;
        }
        if (y > box.maxY) {
            box.maxY = y;
        }
    }
    return box;
}

// A point on the box's edge, or one with a NaN coordinate, is not outside.
// The four comparisons are combined without branching: one branch per box, not four.
inline bool OutsideBox(const PieceBox& box, double x, double y)
{
    return (box.minX > x) | (x > box.maxX) | (box.minY > y) | (y > box.maxY);
}

// The address that the point-in-polygon test receives: the region's first polygon record.
inline const Jmos_PolygonRecord* OutlineOf(const Jmos_Region* region)
{
    return region->polygons;
}

} // namespace piecewise

#endif
