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
// vertex never enters the box (one of vertex 0 leaves that axis unbounded). Selections, not
// branches: they compile to minimum and maximum instructions.
inline PieceBox BoxOf(const Jmos_Region* region)
{
    const double* v = region->vertices;
    PieceBox box{v[0], v[0], v[1], v[1]};
    for (int32_t k = 1; k < region->vertexCount; ++k) {
        const double x = v[2 * k];
        const double y = v[2 * k + 1];
        box.minX = box.minX > x ? x : box.minX;
        box.maxX = x > box.maxX ? x : box.maxX;
        box.minY = box.minY > y ? y : box.minY;
        box.maxY = y > box.maxY ? y : box.maxY;
    }
    return box;
}

// A point on the box's edge, or one with a NaN coordinate, is not outside.
// The four comparisons are combined without branching: one branch per box, not four.
inline bool OutsideBox(const PieceBox& box, double x, double y)
{
    return (box.minX > x) | (x > box.maxX) | (box.minY > y) | (y > box.maxY);
}

// The regions of a model lie all over the heap, so a pass over them runs at the pace of memory
// unless each is fetched some pieces ahead: its record and the two lines after it, which hold a
// triangle's vertices wherever its block starts within a line. Fetching the vertices through the
// record instead would wait for it.
constexpr int32_t kRegionsAhead = 16;

// Called for piece i of a pass over regions[0, count): fetches the region kRegionsAhead on.
inline void FetchRegionAhead(const Jmos_Region* const* regions, int32_t i, int32_t count)
{
    if (i + kRegionsAhead >= count || regions[i + kRegionsAhead] == nullptr) {
        return;
    }
    const Jmos_Region* region = regions[i + kRegionsAhead];
    // An address, not a pointer into the record: the region may end before it.
    const auto address = reinterpret_cast<uintptr_t>(region);
    __builtin_prefetch(region);
    __builtin_prefetch(reinterpret_cast<const void*>(address + 64));
    __builtin_prefetch(reinterpret_cast<const void*>(address + 128));
}

// The address that the point-in-polygon test receives: the region's first polygon record.
inline const Jmos_PolygonRecord* OutlineOf(const Jmos_Region* region)
{
    return region->polygons;
}

} // namespace piecewise

#endif
