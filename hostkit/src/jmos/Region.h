// Internal to the region service: how a region is laid out, made, checked and released.
//
// A region is one heap block counted as a region: the record itself, its bounding box (a two-point
// matrix record and its rows), then the vertex array, the index records, the polygon records and
// all their index lists. One block per region keeps the live counters simple (one region, one
// block) and a copy cheap; a model holds two regions per piece, and a box of its own doubled the
// blocks it takes.
#ifndef HOSTKIT_JMOS_REGION_H
#define HOSTKIT_JMOS_REGION_H

#include <cstdint>
#include <span>

#include "hostkit/jmos.h"

namespace hk::mos {

// Report texts of the region service, one place for all of them.
namespace message {
inline constexpr const char* kNullRegion = "The region is null";
inline constexpr const char* kNullVertices = "The vertex array is null";
inline constexpr const char* kBadVertexCount = "The vertex count is less than 1";
inline constexpr const char* kNullBlock = "The coordinate block is null";
inline constexpr const char* kNoMatrix = "The coordinate block has no matrix";
inline constexpr const char* kEmptyMatrix = "The coordinate block's matrix has no point";
inline constexpr const char* kBadFlags = "The flags are not 0";
inline constexpr const char* kBadTolerance = "The tolerance is not 0.0";
inline constexpr const char* kNullRecord = "The polygon record is null";
inline constexpr const char* kBadRecord = "The polygon record is malformed";
inline constexpr const char* kBadRegion = "The region is malformed";
inline constexpr const char* kNullFirst = "The first region is null";
inline constexpr const char* kNullSecond = "The second region is null";
inline constexpr const char* kBadFirst = "The first region is malformed";
inline constexpr const char* kBadSecond = "The second region is malformed";
inline constexpr const char* kNotFinite = "The region has a coordinate that is not finite";
inline constexpr const char* kTooLarge = "The region is too large";
} // namespace message

// A region with room for `vertexCount` vertices, one index record per entry of indexCounts
// (of that many items) and one polygon record per entry of polygonCounts. Everything is zero;
// the polygon records already point at the vertex array. The bounding box is a zero matrix of
// two points, inside the region's block, until FinishBoundingBox. Null with a report (naming `function`) on failure.
Jmos_Region* AllocateRegion(int32_t vertexCount, std::span<const int32_t> indexCounts,
                            std::span<const int32_t> polygonCounts, Jerr_ErrorReport** err, const char* function);

// Sets the bounding box from the vertex array (vertexCount >= 1).
void FinishBoundingBox(Jmos_Region* region);

// Releases a region made here, with a bounding box put in place of its own. Null is accepted. A pointer that
// is not a live region is refused (and counted as a misuse).
void ReleaseRegion(Jmos_Region* region);

// A region whose one outline runs through vertex 0 .. n-1; the caller fills the vertices and
// then calls FinishBoundingBox.
Jmos_Region* AllocateOutlineRegion(int32_t n, Jerr_ErrorReport** err, const char* function);

// True when the members can be walked safely: counts not negative, arrays present where a count
// is positive, a bounding box of two points.
bool HasSoundLayout(const Jmos_Region* region);

// True when the region can take part in geometry as well: at least one vertex and one ring,
// every ring non-empty with indices in range, every index record non-empty with polygon numbers
// in range.
bool HasSoundGeometry(const Jmos_Region* region);

// True when every vertex coordinate is finite.
bool HasFiniteVertices(const Jmos_Region* region);

// True when the rings' own members point back into the region's vertex array.
bool RecordIsSound(const Jmos_PolygonRecord* record);

// The member-by-member copy: same counts, same vertices, same records, the same bounding box
// values; the copy's records point at the copy's vertex array.
Jmos_Region* CopyRegion(const Jmos_Region* region, Jerr_ErrorReport** err, const char* function);

struct Box {
    double minX;
    double minY;
    double maxX;
    double maxY;
};

// The box of the vertex array (vertexCount >= 1). A NaN coordinate after the first vertex's never
// enters it. Written as selections, which compile to plain minimum and maximum instructions:
// this runs for every piece that a raster window's walk rejects.
inline Box VertexBox(const Jmos_Region* region)
{
    const double* v = region->vertices;
    Box box{v[0], v[1], v[0], v[1]};
    for (int32_t k = 1; k < region->vertexCount; ++k) {
        const double x = v[2 * k];
        const double y = v[2 * k + 1];
        box.minX = x < box.minX ? x : box.minX;
        box.maxX = x > box.maxX ? x : box.maxX;
        box.minY = y < box.minY ? y : box.minY;
        box.maxY = y > box.maxY ? y : box.maxY;
    }
    return box;
}

// Closed boxes: touching counts as meeting.
inline bool BoxesMeet(const Box& a, const Box& b)
{
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

} // namespace hk::mos

#endif
