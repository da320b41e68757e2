/*
 * Compares two regions in stages, from identity, null pointers and counts through the bounding
 * boxes to vertices and records, and returns 0 at the first difference. The order matters: once
 * the counts are known to be equal, the later loops can run on the first region's counts and index
 * both regions with them.
 */
#include "RegionIsSame.h"

namespace piecewise {

namespace {

double BoxX(const Jgda_BaseData* box, int point)
{
    // The stride is in bytes, so the step is taken on a char pointer: with a stride of 16, point 1
    // starts 16 bytes after data.
    return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(box->data) + point * box->stride);
}

double BoxY(const Jgda_BaseData* box, int point)
{
    return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(box->data) + point * box->stride +
                                            box->yOffset);
}

// A box without its two points cannot be compared, so it matches nothing.
bool HasTwoPoints(const Jgda_BaseData* box)
{
    return box != nullptr && box->data != nullptr && box->pointCount >= 2;
}

// Serves both index and polygon records, since it needs only count and items. The caller must
// already have matched the number of records, as one recordCount bounds both arrays.
template <typename Record>
bool SameRecords(int32_t recordCount, const Record* first, const Record* second)
{
    if (recordCount > 0 && (first == nullptr || second == nullptr)) {
        return false;
    }
    for (int32_t j = 0; j < recordCount; ++j) {
        const int32_t n = first[j].count;
        if (n != second[j].count) {
            return false;
        }
        // Equal counts of zero or less settle this record, so its items are not read and may be
        // null.
        if (n <= 0) {
            continue;
        }
        if (first[j].items == nullptr || second[j].items == nullptr) {
            return false;
        }
        for (int32_t k = 0; k < n; ++k) {
            if (first[j].items[k] != second[j].items[k]) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

int RegionIsSame(const Jmos_Region* first, const Jmos_Region* second, Jerr_ErrorReport** location)
{
    if (location != nullptr) {
        *location = nullptr;
    }
    if (first == second) {
        return 1; // identity wins even over NaN coordinates
    }
    if (first == nullptr || second == nullptr) {
        return 0;
    }
    if (first->polygonCount != second->polygonCount || first->vertexCount != second->vertexCount ||
        first->indexRecordCount != second->indexRecordCount) {
        return 0;
    }

    const Jgda_BaseData* box1 = first->boundingBox;
    const Jgda_BaseData* box2 = second->boundingBox;
    if (!HasTwoPoints(box1) || !HasTwoPoints(box2)) {
        return 0;
    }
    // Plain == on doubles: a NaN matches nothing and +0.0 matches -0.0.
    if (!(BoxX(box1, 0) == BoxX(box2, 0)) || !(BoxX(box1, 1) == BoxX(box2, 1)) || !(BoxY(box1, 0) == BoxY(box2, 0)) ||
        !(BoxY(box1, 1) == BoxY(box2, 1))) {
        return 0;
    }

    const int32_t vertexCount = first->vertexCount;
    if (vertexCount > 0 && (first->vertices == nullptr || second->vertices == nullptr)) {
        return 0;
    }
    // Vertices lie as x, y pairs: vertex 3 is read from elements 6 and 7. Order counts, so the
    // same outline started at another vertex differs.
    for (int32_t k = 0; k < vertexCount; ++k) {
        if (!(first->vertices[2 * k] == second->vertices[2 * k]) ||
            !(first->vertices[2 * k + 1] == second->vertices[2 * k + 1])) {
            return 0;
        }
    }

    if (!SameRecords(first->indexRecordCount, first->indexRecords, second->indexRecords)) {
        return 0;
    }
    if (!SameRecords(first->polygonCount, first->polygons, second->polygons)) {
        return 0;
    }
    return 1;
}

} // namespace piecewise
