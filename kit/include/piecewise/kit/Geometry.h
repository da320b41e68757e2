// Plain point pairs and triangles shared by the fitting and import code.
#ifndef PWXFORM_GEOMETRY_H
#define PWXFORM_GEOMETRY_H

#include <array>
#include <cstdint>
#include <vector>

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

// Three indices into a list of point pairs.
using Triangle = std::array<int32_t, 3>;

// Twice the signed area of the triangle a, b, c: positive when counter-clockwise.
inline double TwiceSignedArea(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

} // namespace piecewise::kit

#endif
