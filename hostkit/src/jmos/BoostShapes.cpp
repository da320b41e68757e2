// Conversions between regions and Boost.Geometry shapes, and the exact location tests.
#include "jmos/BoostShapes.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "jmos/Region.h"
#include "jmos/TurnDirection.h"
#include "support/Support.h"

namespace hk::mos {
namespace {

// Coordinates are interleaved: vertex 3 is entries 6 and 7. The index is not checked here.
Point VertexAt(const Jmos_Region* region, int32_t index)
{
    return {region->vertices[2 * index], region->vertices[2 * index + 1]};
}

// Writes the ring closed and without consecutive repeats: A, A, B, C, A becomes A, B, C, A. A ring
// whose points all coincide ends as A, A.
template <typename Ring>
void FillRing(const Jmos_Region* region, const Jmos_PolygonRecord& record, Ring& ring)
{
    ring.clear();
    ring.reserve(static_cast<std::size_t>(record.count) + 1);
    for (int32_t k = 0; k < record.count; ++k) {
        const Point p = VertexAt(region, record.items[k]);
        // Repeated points carry no shape and upset the overlay.
        if (!ring.empty() && SamePoint(ring.back(), p))
            continue;
        ring.push_back(p);
    }
    // The input may already be closed. Dropping its closing points first leaves exactly one to add
    // back.
    while (ring.size() > 1 && SamePoint(ring.front(), ring.back()))
        ring.pop_back();
    if (!ring.empty())
        ring.push_back(ring.front());
}

// A size beyond int32_t is thrown as std::bad_alloc, since the cast would otherwise turn it into a
// wrong count.
int32_t ToCount(std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw std::bad_alloc();
    return static_cast<int32_t>(size);
}

} // namespace

// Needs at least one vertex. It finds a vertex that differs from the first and tests the others
// against the line through those two: (0,0), (2,2), (1,1) give the segment (0,0)-(2,2), and adding
// (1,0) makes an area. It walks the vertex array, so vertices that no ring refers to count as
// well.
Extent ExtentOf(const Jmos_Region* region)
{
    const Point first = VertexAt(region, 0);
    int32_t other = -1;
    for (int32_t k = 1; k < region->vertexCount && other < 0; ++k) {
        if (!SamePoint(VertexAt(region, k), first))
            other = k;
    }
    if (other < 0)
        return {Shape::kPoint, first, first};
    const Point second = VertexAt(region, other);
    Point low = LexicographicLess(first, second) ? first : second;
    Point high = LexicographicLess(first, second) ? second : first;
    for (int32_t k = 1; k < region->vertexCount; ++k) {
        const Point p = VertexAt(region, k);
        if (Orientation(first.x(), first.y(), second.x(), second.y(), p.x(), p.y()) != 0) {
            // For an area the two points are only fillers.
            return {Shape::kArea, first, first};
        }
        // On one line the (x, y) order is the order along the line.
        if (LexicographicLess(p, low))
            low = p;
        if (LexicographicLess(high, p))
            high = p;
    }
    return {Shape::kSegment, low, high};
}

MultiPolygon ToMultiPolygon(const Jmos_Region* region)
{
    MultiPolygon shape;
    // Needs ringCount of at least 1: rings[0] is read unconditionally and ringCount - 1 sizes the
    // holes.
    const auto addPolygon = [&](const int32_t* rings, int32_t ringCount) {
        Polygon polygon;
        FillRing(region, region->polygons[rings[0]], polygon.outer());
        polygon.inners().resize(static_cast<std::size_t>(ringCount - 1));
        for (int32_t k = 1; k < ringCount; ++k) {
            FillRing(region, region->polygons[rings[k]], polygon.inners()[static_cast<std::size_t>(k - 1)]);
        }
        shape.push_back(std::move(polygon));
    };
    if (region->indexRecordCount > 0) {
        for (int32_t j = 0; j < region->indexRecordCount; ++j) {
            addPolygon(region->indexRecords[j].items, region->indexRecords[j].count);
        }
    } else {
        // The address of j serves as a list of one ring number, so both cases share addPolygon.
        for (int32_t j = 0; j < region->polygonCount; ++j)
            addPolygon(&j, 1);
    }
    bg::correct(shape);
    return shape;
}

// Line j comes from ring j. Index records are not consulted, so outer rings and holes are treated
// alike.
MultiLinestring RingsAsLines(const Jmos_Region* region)
{
    MultiLinestring lines;
    lines.resize(static_cast<std::size_t>(region->polygonCount));
    for (int32_t j = 0; j < region->polygonCount; ++j) {
        FillRing(region, region->polygons[j], lines[static_cast<std::size_t>(j)]);
    }
    return lines;
}

// For a square from 0 to 10 with a hole from 4 to 6 on both axes, (2,2) is inside, (4,5) on the
// boundary and (5,5) outside. Over several polygons, Inside beats Boundary and Boundary beats
// Outside.
Location LocateInRegion(double px, double py, const Jmos_Region* region)
{
    const auto locatePolygon = [&](const int32_t* rings, int32_t ringCount) {
        // The region's own vertex array, as everywhere in the geometry, not the rings' copies
        // of its address.
        const auto locate = [&](const Jmos_PolygonRecord& ring) {
            return LocateInRing(px, py, ring.items, ring.count, region->vertices, region->vertexCount);
        };
        Location place = locate(region->polygons[rings[0]]);
        if (place == Location::Outside)
            return place;
        for (int32_t k = 1; k < ringCount; ++k) {
            const Location inHole = locate(region->polygons[rings[k]]);
            // Strictly in a hole is outside this polygon only; the caller's loop still tries the
            // others.
            if (inHole == Location::Inside)
                return Location::Outside;
            // The loop goes on, because a later hole may hold the point strictly.
            if (inHole == Location::Boundary)
                place = Location::Boundary;
        }
        return place;
    };
    Location best = Location::Outside;
    const int32_t polygonTotal = region->indexRecordCount > 0 ? region->indexRecordCount : region->polygonCount;
    for (int32_t j = 0; j < polygonTotal; ++j) {
        const Location place = region->indexRecordCount > 0
                                   ? locatePolygon(region->indexRecords[j].items, region->indexRecords[j].count)
                                   : locatePolygon(&j, 1);
        if (place == Location::Inside)
            return place;
        if (place == Location::Boundary)
            best = place;
    }
    return best;
}

// Says nothing about edges: with both ends in the outer region, an edge can still cross a notch or
// a hole. True is therefore necessary for containment but not sufficient.
bool VerticesInside(const Jmos_Region* inner, const Jmos_Region* outer)
{
    for (int32_t k = 0; k < inner->vertexCount; ++k) {
        if (LocateInRegion(inner->vertices[2 * k], inner->vertices[2 * k + 1], outer) == Location::Outside)
            return false;
    }
    return true;
}

// Zero orientation holds along the whole line, so the range tests are what limit it to the
// segment: for (0,0)-(2,2), the point (3,3) is collinear but fails on x. If a equals b, they leave
// just that point.
bool SegmentHolds(const Point& a, const Point& b, const Point& p)
{
    if (p.x() < std::min(a.x(), b.x()) || p.x() > std::max(a.x(), b.x()))
        return false;
    if (p.y() < std::min(a.y(), b.y()) || p.y() > std::max(a.y(), b.y()))
        return false;
    return Orientation(a.x(), a.y(), b.x(), b.y(), p.x(), p.y()) == 0;
}

// Works in two passes: the first counts rings and points, the second fills the allocated region.
// Both must visit each outer ring and then its holes, because putRing takes its length from the
// count stored for that ring number.
Jmos_Region* RegionFromMultiPolygon(const MultiPolygon& shape, Jerr_ErrorReport** err, const char* function)
{
    std::vector<int32_t> indexCounts;
    std::vector<int32_t> polygonCounts;
    std::size_t vertexTotal = 0;
    // Boost rings repeat their first point at the end and region rings do not: a closed square of
    // 5 points counts as 4. A ring of one point keeps it.
    const auto openSize = [](const auto& ring) { return ring.size() > 1 ? ring.size() - 1 : ring.size(); };
    for (const Polygon& polygon : shape) {
        indexCounts.push_back(ToCount(1 + polygon.inners().size()));
        polygonCounts.push_back(ToCount(openSize(polygon.outer())));
        vertexTotal += openSize(polygon.outer());
        for (const auto& inner : polygon.inners()) {
            polygonCounts.push_back(ToCount(openSize(inner)));
            vertexTotal += openSize(inner);
        }
    }
    Jmos_Region* region = AllocateRegion(ToCount(vertexTotal), indexCounts, polygonCounts, err, function);
    if (region == nullptr)
        return nullptr;
    // Both counters run on across polygons, so rings never share vertices: a square with a
    // triangular hole gives ring 0 the vertices 0 to 3 and ring 1 the vertices 4 to 6.
    int32_t vertex = 0;
    int32_t ringNumber = 0;
    const auto putRing = [&](const auto& ring) {
        Jmos_PolygonRecord& record = region->polygons[ringNumber];
        for (int32_t k = 0; k < record.count; ++k) {
            const Point& p = ring[static_cast<std::size_t>(k)];
            region->vertices[2 * vertex] = p.x();
            region->vertices[2 * vertex + 1] = p.y();
            record.items[k] = vertex++;
        }
        return ringNumber++;
    };
    for (std::size_t j = 0; j < shape.size(); ++j) {
        Jmos_IndexRecord& index = region->indexRecords[j];
        index.items[0] = putRing(shape[j].outer());
        for (std::size_t h = 0; h < shape[j].inners().size(); ++h) {
            index.items[h + 1] = putRing(shape[j].inners()[h]);
        }
    }
    FinishBoundingBox(region);
    return region;
}

// Each piece becomes a ring with an index record of its own, its points taken as they are, without
// closing or removing repeats. Pieces of 2 points and 1 point give the vertex lists {0, 1} and
// {2}, and index records {0} and {1}.
Jmos_Region* RegionFromPieces(const std::vector<Piece>& pieces, Jerr_ErrorReport** err, const char* function)
{
    std::vector<int32_t> indexCounts(pieces.size(), 1);
    std::vector<int32_t> polygonCounts;
    std::size_t vertexTotal = 0;
    for (const Piece& piece : pieces) {
        polygonCounts.push_back(ToCount(piece.size()));
        vertexTotal += piece.size();
    }
    Jmos_Region* region = AllocateRegion(ToCount(vertexTotal), indexCounts, polygonCounts, err, function);
    if (region == nullptr)
        return nullptr;
    int32_t vertex = 0;
    for (std::size_t j = 0; j < pieces.size(); ++j) {
        region->indexRecords[j].items[0] = static_cast<int32_t>(j);
        Jmos_PolygonRecord& record = region->polygons[j];
        for (int32_t k = 0; k < record.count; ++k) {
            const Point& p = pieces[j][static_cast<std::size_t>(k)];
            region->vertices[2 * vertex] = p.x();
            region->vertices[2 * vertex + 1] = p.y();
            record.items[k] = vertex++;
        }
    }
    // The box is computed from the vertices, so it has to wait until all of them are written.
    FinishBoundingBox(region);
    return region;
}

} // namespace hk::mos
