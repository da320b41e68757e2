// Internal to the region service: where a point lies with respect to one ring.
//
// This is the inner loop of point routing, run for every candidate point: one pass over the
// ring, no allocation, and the exact orientation test only for edges whose x range holds the
// point (the others are settled by two comparisons).
#ifndef HOSTKIT_JMOS_RING_H
#define HOSTKIT_JMOS_RING_H

#include <cmath>
#include <cstdint>

#include "hostkit/jmos.h"
#include "jmos/Orientation.h"

namespace hk::mos {

enum class Location { Outside = -1, Boundary = 0, Inside = 1 };

// Below this sum of the products' magnitudes, a product may have lost to underflow more than
// the filter's bound allows for; above it, both products are exact to within the bound. Products
// that overflow make the bound infinite or NaN, which settles nothing.
inline constexpr double kFilterSmallest = 0x1p-900;

// The turn direction of (a, b, c) when the floating-point filter makes its sign certain: the
// bound on the rounding error of the determinant. No branch: a triangle's three turns are
// computed alike and their outcome is not predictable.
struct FilteredTurn {
    bool positive; // certainly left
    bool negative; // certainly right
};

inline FilteredTurn FilterTurn(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double detLeft = (ax - cx) * (by - cy);
    const double detRight = (ay - cy) * (bx - cx);
    const double det = detLeft - detRight;
    const double magnitude = std::fabs(detLeft) + std::fabs(detRight);
    const double bound = kOrientationErrorBound * magnitude;
    const bool sound = magnitude >= kFilterSmallest;
    const bool positive = sound & (det > bound);
    const bool negative = sound & (-det > bound);
    return {positive, negative};
}

// Most points are settled against a triangle by its three turn directions alone: three certainly
// alike mean inside, two certainly opposite ones outside (also when the three vertices are
// collinear). Anything else (a point on or near the boundary, repeated vertices, products too small
// or too large for the filter, NaN) is left to the crossing count, which is exact. False when it is
// left; the answer itself is chosen without a branch.
inline bool SettleInTriangle(double px, double py, const double* a, const double* b, const double* c,
                             Location& where)
{
    const FilteredTurn ab = FilterTurn(a[0], a[1], b[0], b[1], px, py);
    const FilteredTurn bc = FilterTurn(b[0], b[1], c[0], c[1], px, py);
    const FilteredTurn ca = FilterTurn(c[0], c[1], a[0], a[1], px, py);
    const bool outside = (ab.positive | bc.positive | ca.positive) & (ab.negative | bc.negative | ca.negative);
    const bool inside = (ab.positive & bc.positive & ca.positive) | (ab.negative & bc.negative & ca.negative);
    where = inside ? Location::Inside : Location::Outside;
    return outside | inside;
}

// The point's place with respect to the closed ring of `count` vertex indices into `vertices`
// (pairs x, y), by counting crossings. A NaN coordinate, or an index outside [0, vertexCount),
// gives Outside. Crossings are counted on the ray towards +x with the half-open rule (an edge
// counts when one end lies above the point and the other not), so vertices on the ray are
// counted once. Out of line, so that the triangle test that precedes it stays small.
Location CountCrossings(double px, double py, const int32_t* items, int32_t count, const double* vertices,
                        int32_t vertexCount);

// The same answer as CountCrossings, a triangle settled by its turns where they are certain.
inline Location LocateInRing(double px, double py, const int32_t* items, int32_t count, const double* vertices,
                             int32_t vertexCount)
{
    if (count == 3) {
        const auto limit = static_cast<uint32_t>(vertexCount);
        const auto i0 = static_cast<uint32_t>(items[0]);
        const auto i1 = static_cast<uint32_t>(items[1]);
        const auto i2 = static_cast<uint32_t>(items[2]);
        Location where;
        if (((i0 < limit) & (i1 < limit) & (i2 < limit)) &&
            SettleInTriangle(px, py, vertices + 2 * i0, vertices + 2 * i1, vertices + 2 * i2, where)) {
            return where;
        }
    }
    return CountCrossings(px, py, items, count, vertices, vertexCount);
}

inline Location LocateInRecord(double px, double py, const Jmos_PolygonRecord& record)
{
    return LocateInRing(px, py, record.items, record.count, record.vertices, record.vertexCount);
}

} // namespace hk::mos

#endif
