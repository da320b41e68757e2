/*
 * Turns a region's polygon records into rings of points with a fixed winding. RegionPolygons
 * collects the rings through RingOf, and Orient settles their direction by the sign of
 * RingSignedArea.
 */
#include "model/RegionRings.h"

#include <algorithm>

namespace piecewise::kit {

namespace {
Ring RingOf(const Jmos_Region* region, int32_t polygon)
{
    Ring ring;
    if (polygon < 0 || polygon >= region->polygonCount) {
        return ring;
    }
    const Jmos_PolygonRecord& record = region->polygons[polygon];
    for (int32_t k = 0; k < record.count; ++k) {
        int32_t v = record.items[k];
        // An item outside the vertex array is dropped. Coordinates are interleaved, so vertex 3
        // sits at 6 and 7.
        if (v >= 0 && v < region->vertexCount) {
            ring.push_back({region->vertices[2 * v], region->vertices[2 * v + 1]});
        }
    }
    return ring;
}

void Orient(Ring& ring, bool counterClockwise)
{
    if ((RingSignedArea(ring) > 0) != counterClockwise) {
        std::reverse(ring.begin(), ring.end());
    }
}
} // namespace

double RingSignedArea(const Ring& ring)
{
    double twice = 0.0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % n];
        // Shoelace sum; the modulo closes the ring. (0,0), (1,0), (0,1) adds 0, 1 and 0, so the
        // area is 0.5, positive for counter-clockwise.
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2.0;
}

std::vector<PolygonRings> RegionPolygons(const Jmos_Region* region)
{
    std::vector<PolygonRings> polygons;
    if (region == nullptr || region->polygonCount < 1) {
        return polygons;
    }
    if (region->indexRecordCount < 1 || region->indexRecords == nullptr) {
        Ring outline = RingOf(region, 0);
        Orient(outline, true);
        polygons.push_back({outline});
        return polygons;
    }
    for (int32_t j = 0; j < region->indexRecordCount; ++j) {
        const Jmos_IndexRecord& index = region->indexRecords[j];
        PolygonRings rings;
        for (int32_t k = 0; k < index.count; ++k) {
            Ring ring = RingOf(region, index.items[k]);
            if (ring.size() < 3) {
                continue;
            }
            // The first ring kept is the outer one, and later rings are holes.
            Orient(ring, rings.empty());
            rings.push_back(std::move(ring));
        }
        if (!rings.empty()) {
            polygons.push_back(std::move(rings));
        }
    }
    return polygons;
}

} // namespace piecewise::kit
