// The intersection of two regions.
//
// The order of the tests is what keeps a raster window cheap against thousands of pieces: the
// box test rejects most pieces with a pass over their vertices; a window well inside a piece is
// recognised with comparisons only; Boost.Geometry clips only what is left. Containment is
// decided exactly wherever it can be (every vertex of the first region by the exact location
// test), so that a window the region contains gets a copy of itself, which its caller
// recognises member by member.
#include <algorithm>
#include <vector>

#include "hostkit/jmos.h"
#include "jmos/BoostShapes.h"
#include "jmos/Region.h"
#include "support/Support.h"

namespace hk::mos {
namespace {

constexpr const char* kIntersect = "jmos_PolyIntersect";

void AddPointOnce(std::vector<Piece>& pieces, const Point& p)
{
    for (const Piece& piece : pieces) {
        if (piece.size() == 1 && SamePoint(piece[0], p))
            return;
    }
    pieces.push_back(Piece{p});
}

// True when no edge of `outer` comes near the box: each edge lies wholly to one side of it.
// Then the box does not meet the outer region's boundary at all.
bool EdgesAvoidBox(const Jmos_Region* outer, const Box& box)
{
    for (int32_t j = 0; j < outer->polygonCount; ++j) {
        const Jmos_PolygonRecord& ring = outer->polygons[j];
        const double* v = outer->vertices;
        int32_t previous = ring.items[ring.count - 1];
        for (int32_t k = 0; k < ring.count; ++k) {
            const int32_t current = ring.items[k];
            const double ax = v[2 * previous], ay = v[2 * previous + 1];
            const double bx = v[2 * current], by = v[2 * current + 1];
            const bool away = (ax < box.minX && bx < box.minX) || (ax > box.maxX && bx > box.maxX) ||
                              (ay < box.minY && by < box.minY) || (ay > box.maxY && by > box.maxY);
            if (!away)
                return false;
            previous = current;
        }
    }
    return true;
}

// Whether `first` lies wholly inside `second`, boundary included.
bool Covered(const Jmos_Region* first, const Extent& firstExtent, const Jmos_Region* second, const Box& firstBox)
{
    // A vertex outside settles it at once, and exactly.
    if (!VerticesInside(first, second))
        return false;
    if (firstExtent.shape == Shape::kPoint)
        return true;
    // The box is connected and the boundary of second does not reach it, while a vertex of first
    // lies in second: the whole box, and first with it, lies inside.
    if (EdgesAvoidBox(second, firstBox))
        return true;
    const Extent secondExtent = ExtentOf(second);
    if (secondExtent.shape != Shape::kArea) {
        // A segment inside a segment or point: both ends on it (exact, found above).
        return firstExtent.shape == Shape::kSegment;
    }
    const MultiPolygon area = ToMultiPolygon(second);
    if (firstExtent.shape == Shape::kSegment) {
        const Linestring line{firstExtent.from, firstExtent.to};
        return bg::covered_by(line, area);
    }
    return bg::covered_by(ToMultiPolygon(first), area);
}

// Vertices of `a` that lie in the closed region `b`, and the other way round: where two regions
// meet without a common area or line, they meet at such a vertex.
void AddTouchingVertices(const Jmos_Region* a, const Jmos_Region* b, std::vector<Piece>& pieces)
{
    for (int32_t k = 0; k < a->vertexCount; ++k) {
        const double x = a->vertices[2 * k];
        const double y = a->vertices[2 * k + 1];
        if (LocateInRegion(x, y, b) != Location::Outside)
            AddPointOnce(pieces, Point(x, y));
    }
}

void AddLines(const MultiLinestring& lines, std::vector<Piece>& pieces)
{
    for (const Linestring& line : lines) {
        Piece piece;
        for (const Point& p : line) {
            if (piece.empty() || !SamePoint(piece.back(), p))
                piece.push_back(p);
        }
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }
}

// The parts of a segment's line that lie in an area region.
void ClipSegment(const Extent& segment, const Jmos_Region* area, std::vector<Piece>& pieces)
{
    const Linestring line{segment.from, segment.to};
    MultiLinestring inside;
    bg::intersection(line, ToMultiPolygon(area), inside);
    AddLines(inside, pieces);
}

// The common part of two segments (either may be a single point).
void IntersectSegments(const Extent& a, const Extent& b, std::vector<Piece>& pieces)
{
    const bool collinear = Orientation(a.from.x(), a.from.y(), a.to.x(), a.to.y(), b.from.x(), b.from.y()) == 0 &&
                           Orientation(a.from.x(), a.from.y(), a.to.x(), a.to.y(), b.to.x(), b.to.y()) == 0;
    if (collinear) {
        // On one line the (x, y) order is the order along it.
        const Point low = LexicographicLess(a.from, b.from) ? b.from : a.from;
        const Point high = LexicographicLess(a.to, b.to) ? a.to : b.to;
        if (LexicographicLess(high, low))
            return;
        if (SamePoint(low, high)) {
            pieces.push_back(Piece{low});
        } else {
            pieces.push_back(Piece{low, high});
        }
        return;
    }
    // Ends lying on the other segment are exact; a proper crossing is computed.
    for (const Point& p : {a.from, a.to}) {
        if (SegmentHolds(b.from, b.to, p))
            AddPointOnce(pieces, p);
    }
    for (const Point& p : {b.from, b.to}) {
        if (SegmentHolds(a.from, a.to, p))
            AddPointOnce(pieces, p);
    }
    if (!pieces.empty())
        return;
    MultiPoint crossing;
    bg::intersection(Linestring{a.from, a.to}, Linestring{b.from, b.to}, crossing);
    for (const Point& p : crossing)
        AddPointOnce(pieces, p);
}

// True only when both regions have vertices and their vertex boxes are certainly disjoint.
bool BoxesApart(const Jmos_Region* first, const Jmos_Region* second)
{
    if (first->vertexCount < 1 || first->vertices == nullptr || second->vertexCount < 1 ||
        second->vertices == nullptr) {
        return false;
    }
    const Box a = VertexBox(first);
    const Box b = VertexBox(second);
    return a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY;
}

Jmos_Region* Intersect(const Jmos_Region* first, const Jmos_Region* second, Jerr_ErrorReport** err)
{
    const Box firstBox = VertexBox(first);
    if (!BoxesMeet(firstBox, VertexBox(second)))
        return nullptr;
    const Extent firstExtent = ExtentOf(first);
    if (Covered(first, firstExtent, second, firstBox))
        return CopyRegion(first, err, kIntersect);

    const Extent secondExtent = ExtentOf(second);
    std::vector<Piece> pieces;
    if (firstExtent.shape == Shape::kArea && secondExtent.shape == Shape::kArea) {
        MultiPolygon common;
        bg::intersection(ToMultiPolygon(first), ToMultiPolygon(second), common);
        if (!common.empty())
            return RegionFromMultiPolygon(common, err, kIntersect);
        // No common area: what they share lies on both boundaries.
        MultiLinestring lines;
        bg::intersection(RingsAsLines(first), ToMultiPolygon(second), lines);
        AddLines(lines, pieces);
    } else if (firstExtent.shape == Shape::kArea) {
        if (secondExtent.shape == Shape::kSegment)
            ClipSegment(secondExtent, first, pieces);
    } else if (secondExtent.shape == Shape::kArea) {
        if (firstExtent.shape == Shape::kSegment)
            ClipSegment(firstExtent, second, pieces);
    } else {
        IntersectSegments(firstExtent, secondExtent, pieces);
    }
    if (pieces.empty()) {
        AddTouchingVertices(first, second, pieces);
        AddTouchingVertices(second, first, pieces);
    }
    if (pieces.empty())
        return nullptr;
    return RegionFromPieces(pieces, err, kIntersect);
}

} // namespace
} // namespace hk::mos

Jmos_Region* jmos_PolyIntersect(const Jmos_Region* first, const Jmos_Region* second, double tolerance,
                                Jerr_ErrorReport** err)
{
    using namespace hk::mos;
    const hk::Call call{JTST_jmos_PolyIntersect, first, second, 0, 0};
    return hk::Entry<Jmos_Region*>(kIntersect, call, err, nullptr, [&]() -> Jmos_Region* {
        if (first == nullptr) {
            HK_FAIL(err, kIntersect, message::kNullFirst);
            return nullptr;
        }
        if (second == nullptr) {
            HK_FAIL(err, kIntersect, message::kNullSecond);
            return nullptr;
        }
        if (tolerance != 0.0) {
            HK_FAIL(err, kIntersect, message::kBadTolerance);
            return nullptr;
        }
        // Most calls of a window's walk meet a piece far away: answer those before the regions
        // are examined any further. A NaN bound never counts as apart.
        if (BoxesApart(first, second))
            return nullptr;
        if (!HasSoundGeometry(first)) {
            HK_FAIL(err, kIntersect, message::kBadFirst);
            return nullptr;
        }
        if (!HasSoundGeometry(second)) {
            HK_FAIL(err, kIntersect, message::kBadSecond);
            return nullptr;
        }
        if (!HasFiniteVertices(first) || !HasFiniteVertices(second)) {
            HK_FAIL(err, kIntersect, message::kNotFinite);
            return nullptr;
        }
        return Intersect(first, second, err);
    });
}
