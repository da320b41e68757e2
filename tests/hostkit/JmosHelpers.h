// Reading regions in the region service's tests.
#ifndef PWTEST_JMOSHELPERS_H
#define PWTEST_JMOSHELPERS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "hostkit/jmos.h"

namespace pwtest {

// Reads, compares and measures regions for tests. A region's index records list polygon records,
// and those list vertices in one flat x, y array; SameMembers, WellFormed and RegionArea walk
// these levels from their counts. BoxValue reads the bounding box, where point 0 is the minimum
// and point 1 the maximum. WellFormed checks the indices that RingArea and RegionArea use
// unchecked, so it belongs before them when a region is in doubt. The edge traps at the end are
// input data for tests of exact geometry.
inline double BoxValue(const Jmos_Region* region, int point, bool y)
{
    const Jgda_BaseData* box = region->boundingBox;
    // Stride and yOffset count bytes, hence the char pointer. With a stride of 8 and a yOffset of
    // 16, the y of point 1 is at byte 24.
    const char* at = reinterpret_cast<const char*>(box->data) + point * box->stride + (y ? box->yOffset : 0);
    double value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Unlike ==, this tells 0.0 from -0.0 and takes two NaNs with the same bits as equal.
inline bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Success when the two regions agree member by member, bit for bit: bounding box, vertices,
// index records and polygon records. Names the first difference otherwise.
inline ::testing::AssertionResult SameMembers(const Jmos_Region* a, const Jmos_Region* b)
{
    // Two null regions fail as well, so callers need no null check of their own.
    if (a == nullptr || b == nullptr)
        return ::testing::AssertionFailure() << "a region is null";
    for (int point = 0; point < 2; ++point) {
        for (bool y : {false, true}) {
            if (!SameBits(BoxValue(a, point, y), BoxValue(b, point, y))) {
                return ::testing::AssertionFailure() << "bounding box point " << point << (y ? " y" : " x");
            }
        }
    }
    if (a->vertexCount != b->vertexCount) {
        return ::testing::AssertionFailure() << "vertex count " << a->vertexCount << " and " << b->vertexCount;
    }
    // There are two doubles per vertex, so value 5 in a failure message is the y of vertex 2.
    for (int32_t k = 0; k < 2 * a->vertexCount; ++k) {
        if (!SameBits(a->vertices[k], b->vertices[k]))
            return ::testing::AssertionFailure() << "vertex value " << k;
    }
    if (a->indexRecordCount != b->indexRecordCount)
        return ::testing::AssertionFailure() << "index record count";
    for (int32_t j = 0; j < a->indexRecordCount; ++j) {
        const Jmos_IndexRecord& x = a->indexRecords[j];
        const Jmos_IndexRecord& y = b->indexRecords[j];
        // The counts are compared before the items so that the loop below stays inside both
        // arrays.
        if (x.count != y.count)
            return ::testing::AssertionFailure() << "index record " << j << " count";
        for (int32_t k = 0; k < x.count; ++k) {
            if (x.items[k] != y.items[k])
                return ::testing::AssertionFailure() << "index record " << j << " item " << k;
        }
    }
    if (a->polygonCount != b->polygonCount)
        return ::testing::AssertionFailure() << "polygon count";
    // The vertices pointer and vertexCount of a polygon record are not compared: a copy has its
    // own array, so its pointers rightly differ.
    for (int32_t j = 0; j < a->polygonCount; ++j) {
        const Jmos_PolygonRecord& x = a->polygons[j];
        const Jmos_PolygonRecord& y = b->polygons[j];
        if (x.count != y.count)
            return ::testing::AssertionFailure() << "polygon record " << j << " count";
        for (int32_t k = 0; k < x.count; ++k) {
            if (x.items[k] != y.items[k])
                return ::testing::AssertionFailure() << "polygon record " << j << " item " << k;
        }
    }
    return ::testing::AssertionSuccess();
}

// Success when every polygon record points at the region's own vertex array and every index
// is in range, and the bounding box is the box of the vertices.
inline ::testing::AssertionResult WellFormed(const Jmos_Region* region)
{
    if (region == nullptr)
        return ::testing::AssertionFailure() << "null region";
    // This has to come first, because the box below starts from vertex 0.
    if (region->vertexCount < 1 || region->polygonCount < 1)
        return ::testing::AssertionFailure() << "empty region";
    double minX = region->vertices[0], minY = region->vertices[1], maxX = minX, maxY = minY;
    for (int32_t k = 1; k < region->vertexCount; ++k) {
        minX = std::fmin(minX, region->vertices[2 * k]);
        maxX = std::fmax(maxX, region->vertices[2 * k]);
        minY = std::fmin(minY, region->vertices[2 * k + 1]);
        maxY = std::fmax(maxY, region->vertices[2 * k + 1]);
    }
    // The comparison is exact: a box that is one ulp too wide fails.
    if (BoxValue(region, 0, false) != minX || BoxValue(region, 0, true) != minY || BoxValue(region, 1, false) != maxX ||
        BoxValue(region, 1, true) != maxY) {
        return ::testing::AssertionFailure() << "bounding box is not the box of the vertices";
    }
    for (int32_t j = 0; j < region->polygonCount; ++j) {
        const Jmos_PolygonRecord& record = region->polygons[j];
        // This compares addresses, so a record that points at an equal array elsewhere fails too.
        if (record.vertices != region->vertices || record.vertexCount != region->vertexCount) {
            return ::testing::AssertionFailure() << "polygon record " << j << " does not point at the vertex array";
        }
        for (int32_t k = 0; k < record.count; ++k) {
            if (record.items[k] < 0 || record.items[k] >= region->vertexCount) {
                return ::testing::AssertionFailure() << "polygon record " << j << " index out of range";
            }
        }
    }
    for (int32_t j = 0; j < region->indexRecordCount; ++j) {
        const Jmos_IndexRecord& record = region->indexRecords[j];
        for (int32_t k = 0; k < record.count; ++k) {
            // Items of an index record number polygon records, not vertices, so their limit is
            // polygonCount.
            if (record.items[k] < 0 || record.items[k] >= region->polygonCount) {
                return ::testing::AssertionFailure() << "index record " << j << " refers to no polygon record";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The unsigned area of one ring.
inline double RingArea(const Jmos_Region* region, const Jmos_PolygonRecord& record)
{
    // The shoelace sum gives twice the signed area: the square 0..10 sums to 200, so its area is
    // 100.
    double twice = 0.0;
    for (int32_t k = 0; k < record.count; ++k) {
        const int32_t i = record.items[k];
        // The remainder joins the last vertex to the first. A ring of one or two vertices cancels
        // to zero.
        const int32_t j = record.items[(k + 1) % record.count];
        twice += region->vertices[2 * i] * region->vertices[2 * j + 1] -
                 region->vertices[2 * j] * region->vertices[2 * i + 1];
    }
    // The sign depends only on the ring's direction, which callers need not know.
    return std::fabs(twice) / 2.0;
}

// The area a region covers: each polygon's outer ring less its holes.
inline double RegionArea(const Jmos_Region* region)
{
    double area = 0.0;
    for (int32_t j = 0; j < region->indexRecordCount; ++j) {
        const Jmos_IndexRecord& polygon = region->indexRecords[j];
        // Item 0 is the outer ring and is read unchecked, so an index record must have at least
        // one item. A square of area 100 with a hole of area 4 gives 96.
        area += RingArea(region, region->polygons[polygon.items[0]]);
        for (int32_t k = 1; k < polygon.count; ++k)
            area -= RingArea(region, region->polygons[polygon.items[k]]);
    }
    return area;
}

// Equality and order are exact, with no tolerance, so expected points must be the very doubles
// that the result holds.
struct XY {
    double x;
    double y;
    bool operator==(const XY&) const = default;
    bool operator<(const XY& o) const { return x < o.x || (x == o.x && y < o.y); }
};
// GoogleTest finds this by argument-dependent lookup and prints coordinates instead of raw bytes
// when a comparison fails.
inline void PrintTo(const XY& p, std::ostream* out)
{
    *out << "(" << p.x << ", " << p.y << ")";
}

// The region's distinct vertices in (x, y) order.
inline std::vector<XY> DistinctVertices(const Jmos_Region* region)
{
    std::vector<XY> points;
    for (int32_t k = 0; k < region->vertexCount; ++k)
        points.push_back({region->vertices[2 * k], region->vertices[2 * k + 1]});
    std::sort(points.begin(), points.end());
    // unique drops only neighbouring duplicates, which is why the points are sorted first.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// Triangles whose first edge holds a point exactly although the rounded orientation
// determinant of the three points is not zero (found by an exact search): only the exact test
// finds those points on the edge. The point one ulp up lies outside, one ulp down inside.
struct EdgeTrap {
    // Three vertices as flat x, y pairs; the first two make the edge that holds the point.
    std::vector<double> triangle;
    double x;
    double y;
};
// Hexadecimal literals give each double exactly. Changing even a last digit can take the point off
// its edge and spoil the trap.
inline const EdgeTrap kEdgeRoundingTraps[] = {
    {{0x1.acf62d1301f00p+2, -0x1.e0c4b983c0e82p+9, -0x1.593b24f8f775dp+4, -0x1.d2a5242ebd0e2p+9, -0x1.5f0413565b316p+3,
      -0x1.df02805940f0fp+9},
     -0x1.f37db69323f57p+1,
     -0x1.db78e183df766p+9},
    {{0x1.43adacdd3a9c6p+9, 0x1.f5438e372b140p+3, 0x1.396a0f608bdaep+9, 0x1.14b942c9ce410p+1, 0x1.3d71eb0d19f4fp+9,
      -0x1.205175ca040e1p+2},
     0x1.3ab2831021b31p+9,
     0x1.ecc3e18c2a02ep+1},
    {{-0x1.34f4da275742cp+8, -0x1.0bcdfcdc04770p+5, -0x1.5d44eb014b418p+8, 0x1.9c58a587f4148p+3, -0x1.4694b096c6ed4p+8,
      -0x1.c72668e24242ep+4},
     -0x1.3f08de5dd4427p+8,
     -0x1.5e29e699082ffp+4},
};

} // namespace pwtest

#endif
