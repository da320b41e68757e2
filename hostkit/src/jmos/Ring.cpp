// The exact crossing count behind every point-in-ring test.
#include "jmos/Ring.h"

namespace hk::mos {

Location CountCrossings(double px, double py, const int32_t* items, int32_t count, const double* vertices,
                        int32_t vertexCount)
{
    // A NaN is the one value unequal to itself, so this catches it; the count test has to precede
    // the read of items[count - 1].
    if (px != px || py != py || count < 1)
        return Location::Outside;
    // As unsigned, a negative index becomes a huge value, so a single comparison rejects both ends
    // of the range.
    const auto limit = static_cast<uint32_t>(vertexCount);
    const auto lastIndex = static_cast<uint32_t>(items[count - 1]);
    if (lastIndex >= limit)
        return Location::Outside;
    // Starting from the last vertex makes the first pass handle the closing edge.
    double ax = vertices[2 * lastIndex];
    double ay = vertices[2 * lastIndex + 1];
    bool inside = false;
    for (int32_t k = 0; k < count; ++k) {
        const auto index = static_cast<uint32_t>(items[k]);
        if (index >= limit)
            return Location::Outside;
        const double bx = vertices[2 * index];
        const double by = vertices[2 * index + 1];
        if (by == py) {
            if (bx == px)
                return Location::Boundary;
            // A horizontal edge never passes the straddle test below, so a point within one has to
            // be found here.
            if (ay == py && ((ax <= px && px <= bx) || (bx <= px && px <= ax)))
                return Location::Boundary;
        }
        if ((ay > py) != (by > py)) {
            if (ax > px && bx > px) {
                inside = !inside;
            } else if (ax >= px || bx >= px) {
                const int side = Orientation(ax, ay, bx, by, px, py);
                if (side == 0)
                    return Location::Boundary;
                // The crossing lies right of the point when it is left of a rising edge or right
                // of a falling one. For (-1,-1) to (3,1) and point (0,0), det is -1 + 3 = 2, so
                // side is 1 and the edge counts.
                if ((side > 0) == (by > ay))
                    inside = !inside;
            }
        }
        ax = bx;
        ay = by;
    }
    return inside ? Location::Inside : Location::Outside;
}

int32_t ClosedInsideByCrossings(double px, double py, const Jmos_PolygonRecord& record) noexcept
{
    const Location where = CountCrossings(px, py, record.items, record.count, record.vertices, record.vertexCount);
    return where != Location::Outside ? 1 : 0;
}

} // namespace hk::mos
