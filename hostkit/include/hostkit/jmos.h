/* Region service: polygon regions.
 *
 * A region is a set of vertices and rings over them. Each polygon record (ring) lists vertex
 * indices in ring order, closed implicitly (the first index is not repeated at the end); the first
 * polygon record is the region's outline. Index record j lists the polygon records that make
 * polygon j: its outer ring first, then its holes. A region made from one outline has one index
 * record {0}. Rings may run either way round. Every error argument follows jerr.h. */
#ifndef HOSTKIT_JMOS_H
#define HOSTKIT_JMOS_H

#include <stdint.h>

#include "hostkit/jerr.h"
#include "hostkit/jexport.h"
#include "hostkit/jfga.h"
#include "hostkit/jgda.h"

JHK_BEGIN_DECLS

/* An index record: `count` polygon-record numbers. */
typedef struct Jmos_IndexRecord {
    int32_t count;
    int32_t* items;
} Jmos_IndexRecord;

/* A polygon record: `count` vertex indices. The members after `items` let the record be used on
 * its own (point-in-polygon, conversion to a block): they point into the region that holds it. */
typedef struct Jmos_PolygonRecord {
    int32_t count;
    int32_t* items;
    const double* vertices; /* owned by the region: its vertex array */
    int32_t vertexCount;    /* the region's vertex count, for bounds checks */
} Jmos_PolygonRecord;

typedef struct Jmos_Region {
    Jgda_BaseData* boundingBox; /* two points: (min x, min y), (max x, max y); owned */
    int32_t vertexCount;
    double* vertices; /* vertexCount pairs x, y; owned */
    int32_t indexRecordCount;
    Jmos_IndexRecord* indexRecords;
    int32_t polygonCount;
    Jmos_PolygonRecord* polygons;
} Jmos_Region;

/* A region whose one outline runs through the n points xy[2k], xy[2k+1] in order (n >= 1; the
 * first point is not repeated). The points are copied bit for bit. Owned by the caller. */
JHK_API Jmos_Region* jmos_RegionFromVertices(int32_t n, const double* xy, Jerr_ErrorReport** err);

/* The same from the points of block->matrices[0], in their order. `flags` must be 0. The block
 * stays the caller's. */
JHK_API Jmos_Region* jmos_SingleCoordBlockToRegion(const Jfga_CoordBlock* block, int32_t flags, Jerr_ErrorReport** err);

/* An independent, member-by-member copy owned by the caller. */
JHK_API Jmos_Region* jmos_RegionCopy(const Jmos_Region* region, Jerr_ErrorReport** err);

/* Releases a region and everything it owns; null is accepted and ignored. */
JHK_API void jmos_RegionFree(Jmos_Region* region);

/* Nonzero when point (x = point[0], y = point[1]) lies inside the ring or on its boundary.
 * Closed and exact: a point on an edge or on a vertex is inside; a NaN coordinate is outside;
 * a null argument or a ring of no vertex gives 0. */
JHK_API int32_t jmos_PointInsidePoly(const double* point, const Jmos_PolygonRecord* record);

/* The intersection of two regions, owned by the caller, or null when they do not meet (a
 * report is left only for a bad call). `tolerance` must be 0.0. When `first` lies wholly inside
 * `second` (boundary included), the result is a member-by-member copy of `first`. A degenerate
 * first region (zero width or height, or a single point) gives that copy when inside, another
 * region when it crosses the boundary and null when outside. Two regions whose vertex boxes are
 * disjoint get null at once, before they are examined further or clipped. Regions that meet only on their boundaries
 * give a region of the common points or segments. Rings are taken to be simple (not crossing themselves); a coordinate
 * that is not finite is a bad call. */
JHK_API Jmos_Region* jmos_PolyIntersect(const Jmos_Region* first, const Jmos_Region* second, double tolerance,
                                        Jerr_ErrorReport** err);

/* A new block whose matrix holds the ring's vertices in ring order. Owned by the caller. */
JHK_API Jfga_CoordBlock* jmos_PolygonToCoordinateBlock(const Jmos_PolygonRecord* record, Jerr_ErrorReport** err);

JHK_END_DECLS

#endif
