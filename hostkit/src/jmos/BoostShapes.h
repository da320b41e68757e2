// Internal to the region service: regions as Boost.Geometry shapes and back, and the exact
// tests that decide containment and touching.
#ifndef HOSTKIT_JMOS_BOOST_SHAPES_H
#define HOSTKIT_JMOS_BOOST_SHAPES_H

// Without this, overlay snaps computed points to an integer grid fitted to the input's extent
// (errors near 1e-7 of it); later Boost releases drop that rescaling by default.
#define BOOST_GEOMETRY_NO_ROBUSTNESS
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <vector>

#include "hostkit/jmos.h"
#include "jmos/Ring.h"

namespace hk::mos {

namespace bg = boost::geometry;
using Point = bg::model::d2::point_xy<double>;
using Polygon = bg::model::polygon<Point>; // clockwise outer rings, closed
using MultiPolygon = bg::model::multi_polygon<Polygon>;
using Linestring = bg::model::linestring<Point>;
using MultiLinestring = bg::model::multi_linestring<Linestring>;
using MultiPoint = bg::model::multi_point<Point>;

inline bool SamePoint(const Point& a, const Point& b)
{
    return a.x() == b.x() && a.y() == b.y();
}
// The (x, y) order: by x, then by y.
inline bool LexicographicLess(const Point& a, const Point& b)
{
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
}

// An open chain of points: a ring, a segment or a single point of a result region.
using Piece = std::vector<Point>;

// What a region's vertices span: a single point, a segment (all on one line) or an area.
enum class Shape { kPoint, kSegment, kArea };
struct Extent {
    Shape shape;
    Point from; // the point, or the segment's first end in (x, y) order
    Point to;   // the segment's other end
};
Extent ExtentOf(const Jmos_Region* region);

// Polygon j is built from index record j (outer ring first, then holes); without index records
// each ring is a polygon of its own. Orientation and closure are made what Boost expects.
MultiPolygon ToMultiPolygon(const Jmos_Region* region);
// Every ring as a closed line.
MultiLinestring RingsAsLines(const Jmos_Region* region);

// The point's place with respect to the closed region: inside some polygon's outer ring and not
// strictly inside one of its holes. Exact.
Location LocateInRegion(double px, double py, const Jmos_Region* region);

// True when every vertex of `inner` lies in the closed region `outer`.
bool VerticesInside(const Jmos_Region* inner, const Jmos_Region* outer);

// True when the closed segment a-b holds point p. Exact.
bool SegmentHolds(const Point& a, const Point& b, const Point& p);

// Result regions: null with a report on failure only.
Jmos_Region* RegionFromMultiPolygon(const MultiPolygon& shape, Jerr_ErrorReport** err, const char* function);
Jmos_Region* RegionFromPieces(const std::vector<Piece>& pieces, Jerr_ErrorReport** err, const char* function);

} // namespace hk::mos

#endif
