// Internal to the region service: where a point lies with respect to one ring.
//
// This is the inner loop of point routing, run for every candidate point: one pass over the
// ring, no allocation, and the exact orientation test only for edges whose x range holds the
// point (the others are settled by two comparisons).
#ifndef HOSTKIT_JMOS_RING_H
#define HOSTKIT_JMOS_RING_H

#include <cstdint>

#include "hostkit/jmos.h"
#include "jmos/Orientation.h"

namespace hk::mos {

enum class Location { Outside = -1, Boundary = 0, Inside = 1 };

// The point's place with respect to the closed ring of `count` vertex indices into `vertices`
// (pairs x, y). A NaN coordinate, or an index outside [0, vertexCount), gives Outside.
// Crossings are counted on the ray towards +x with the half-open rule (an edge counts when one
// end lies above the point and the other not), so vertices on the ray are counted once.
inline Location LocateInRing(double px, double py, const int32_t* items, int32_t count, const double* vertices,
                             int32_t vertexCount)
{
    if (px != px || py != py || count < 1) return Location::Outside;
    const auto limit = static_cast<uint32_t>(vertexCount);
    const auto lastIndex = static_cast<uint32_t>(items[count - 1]);
    if (lastIndex >= limit) return Location::Outside;
    double ax = vertices[2 * lastIndex];
    double ay = vertices[2 * lastIndex + 1];
    bool inside = false;
    for (int32_t k = 0; k < count; ++k) {
        const auto index = static_cast<uint32_t>(items[k]);
        if (index >= limit) return Location::Outside;
        const double bx = vertices[2 * index];
        const double by = vertices[2 * index + 1];
        if (by == py) {
            if (bx == px) return Location::Boundary;
            if (ay == py && ((ax <= px && px <= bx) || (bx <= px && px <= ax))) return Location::Boundary;
        }
        if ((ay > py) != (by > py)) {
            if (ax > px && bx > px) {
                inside = !inside;
            } else if (ax >= px || bx >= px) {
                const int side = Orientation(ax, ay, bx, by, px, py);
                if (side == 0) return Location::Boundary;
                if ((side > 0) == (by > ay)) inside = !inside;
            }
        }
        ax = bx;
        ay = by;
    }
    return inside ? Location::Inside : Location::Outside;
}

inline Location LocateInRecord(double px, double py, const Jmos_PolygonRecord& record)
{
    return LocateInRing(px, py, record.items, record.count, record.vertices, record.vertexCount);
}

} // namespace hk::mos

#endif
