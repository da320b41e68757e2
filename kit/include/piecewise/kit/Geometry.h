// Plain geometry of the kit: points, control point pairs, rings, extents, triangles.
#ifndef PIECEWISE_KIT_GEOMETRY_H
#define PIECEWISE_KIT_GEOMETRY_H

#include <array>
#include <cstdint>
#include <vector>

#include "piecewise/kit/Api.h"

namespace piecewise::kit {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// A control point: where a position lies in the model's input (source) and output (target).
struct PointPair {
    Point source;
    Point target;
};

// A closed ring of a polygon, its first point not repeated at the end.
using Ring = std::vector<Point>;
// A polygon: its outer ring (counter-clockwise) first, then its holes (clockwise).
using PolygonRings = std::vector<Ring>;

// The bounds of some points; empty until the first is added.
struct PIECEWISE_KIT_API Extent {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    void Add(Point p);
};

// Three indices into a list of point pairs.
using Triangle = std::array<int32_t, 3>;

// Twice the signed area of the triangle a, b, c: positive when counter-clockwise.
inline double TwiceSignedArea(const Point& a, const Point& b, const Point& c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

} // namespace piecewise::kit

#endif
