// Internal to the region service: where a point lies with respect to one ring.
//
// This is the inner loop of point routing, run for every candidate point. A triangle is mostly
// settled inline by three filtered turns; the rest, and every other ring, go to the crossing
// count (Ring.cpp): one pass over the ring, no allocation, and the exact orientation test only
// for edges whose x range holds the point.
#ifndef HOSTKIT_JMOS_RING_H
#define HOSTKIT_JMOS_RING_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "hostkit/jmos.h"
#include "jmos/TurnDirection.h"

namespace hk::mos {

enum class Location { Outside = -1, Boundary = 0, Inside = 1 };

// Below this sum of a turn's products' magnitudes, a product may have lost to underflow more
// than the filter's bound allows for; above it, both products are exact to within the bound.
// Products that overflow make the bound infinite or NaN, which settles nothing.
inline constexpr double kFilterSmallest = 0x1p-900;

// Most points are settled against a triangle by the turns its three edges make as seen from the
// point, where the floating-point filter makes their signs certain: three certainly alike mean
// inside, two certainly opposite ones outside (also when the three vertices are collinear).
// Anything else (a point on or near the boundary, repeated vertices, products too small or too
// large for the filter, NaN) is left to the crossing count, which is exact. 1 inside, 0 outside,
// -1 when left. No branch: the outcome of a candidate point is not predictable.
inline int SettleInTriangle(double px, double py, const double* a, const double* b, const double* c)
{
    const double ax = a[0] - px;
    const double ay = a[1] - py;
    const double bx = b[0] - px;
    const double by = b[1] - py;
    const double cx = c[0] - px;
    const double cy = c[1] - py;
    // Each turn is a determinant of two products.
    const double abLeft = ax * by;
    const double abRight = ay * bx;
    const double bcLeft = bx * cy;
    const double bcRight = by * cx;
    const double caLeft = cx * ay;
    const double caRight = cy * ax;
    const double ab = abLeft - abRight;
    const double bc = bcLeft - bcRight;
    const double ca = caLeft - caRight;
    const double abSize = std::fabs(abLeft) + std::fabs(abRight);
    const double bcSize = std::fabs(bcLeft) + std::fabs(bcRight);
    const double caSize = std::fabs(caLeft) + std::fabs(caRight);
    const bool sound = std::min(abSize, std::min(bcSize, caSize)) >= kFilterSmallest;
    const double abBound = kOrientationErrorBound * abSize;
    const double bcBound = kOrientationErrorBound * bcSize;
    const double caBound = kOrientationErrorBound * caSize;
    const int left = (ab > abBound) + (bc > bcBound) + (ca > caBound);
    const int right = (-ab > abBound) + (-bc > bcBound) + (-ca > caBound);
    // No turn is both, so left + right is 3 exactly when every turn is certain.
    const int inside = (left * right == 0) & (left + right == 3);
    const int outside = left * right != 0;
    const int settled = static_cast<int>(sound) & (inside | outside);
    return settled != 0 ? inside : -1;
}

// The point's place with respect to the closed ring of `count` vertex indices into `vertices`
// (pairs x, y), by counting crossings. A NaN coordinate, or an index outside [0, vertexCount),
// gives Outside. Crossings are counted on the ray towards +x with the half-open rule (an edge
// counts when one end lies above the point and the other not), so vertices on the ray are
// counted once. Out of line, so that the triangle test that precedes it stays small.
Location CountCrossings(double px, double py, const int32_t* items, int32_t count, const double* vertices,
                        int32_t vertexCount);

// A ring of three vertices in range settled by its turns: 1 inside, 0 outside, -1 when the
// crossing count has to decide (as for every other ring).
inline int SettleTriangleRing(double px, double py, const int32_t* items, int32_t count, const double* vertices,
                              int32_t vertexCount)
{
    if (count != 3)
        return -1;
    const auto limit = static_cast<uint32_t>(vertexCount);
    const auto i0 = static_cast<uint32_t>(items[0]);
    const auto i1 = static_cast<uint32_t>(items[1]);
    const auto i2 = static_cast<uint32_t>(items[2]);
    if (!((i0 < limit) & (i1 < limit) & (i2 < limit)))
        return -1;
    return SettleInTriangle(px, py, vertices + 2 * i0, vertices + 2 * i1, vertices + 2 * i2);
}

// The same answer as CountCrossings, a triangle settled by its turns where they are certain.
inline Location LocateInRing(double px, double py, const int32_t* items, int32_t count, const double* vertices,
                             int32_t vertexCount)
{
    const int settled = SettleTriangleRing(px, py, items, count, vertices, vertexCount);
    if (settled >= 0)
        return settled != 0 ? Location::Inside : Location::Outside;
    return CountCrossings(px, py, items, count, vertices, vertexCount);
}

// The closed test of the public interface: 1 when the point lies inside the record's ring or on
// it, else 0. A triangle that its turns settle answers without a call.
int32_t ClosedInsideByCrossings(double px, double py, const Jmos_PolygonRecord& record) noexcept;

inline int32_t ClosedInside(double px, double py, const Jmos_PolygonRecord& record) noexcept
{
    const int settled = SettleTriangleRing(px, py, record.items, record.count, record.vertices, record.vertexCount);
    if (settled >= 0)
        return settled;
    return ClosedInsideByCrossings(px, py, record);
}

} // namespace hk::mos

#endif
