// Layout, checks and release of regions (see Region.h).
#include "jmos/Region.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "jgda/Matrix.h"
#include "support/Support.h"

namespace hk::mos {
namespace {

constexpr std::size_t kRegionBytes = sizeof(Jmos_Region);
// The bounding box's matrix record and its two rows of two points follow the region's record.
constexpr std::size_t kBoxRecordBytes = sizeof(Jgda_BaseData);
constexpr std::size_t kBoxBytes = kBoxRecordBytes + 4 * sizeof(double);
static_assert(kRegionBytes % alignof(Jgda_BaseData) == 0, "the box's record follows the region's");
static_assert(kBoxRecordBytes % alignof(double) == 0, "the box's rows follow its record");
static_assert((kRegionBytes + kBoxBytes) % alignof(double) == 0, "the vertex array follows the box");

Jgda_BaseData* EmbeddedBox(Jmos_Region* region)
{
    return reinterpret_cast<Jgda_BaseData*>(reinterpret_cast<unsigned char*>(region) + kRegionBytes);
}
static_assert(sizeof(Jmos_IndexRecord) % alignof(Jmos_PolygonRecord) == 0, "records follow each other");
static_assert(alignof(Jmos_PolygonRecord) >= alignof(int32_t), "index lists follow the records");

// Adds count * size to total; false on overflow or a negative count.
bool AddBytes(std::size_t& total, int64_t count, std::size_t size)
{
    if (count < 0)
        return false;
    // With count, bytes and total each held to this limit before the addition, the sum is at most
    // twice the limit and cannot wrap in a 64-bit size_t.
    const auto limit = static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) * 64;
    const auto bytes = static_cast<std::size_t>(count) * size;
    if (static_cast<std::size_t>(count) > limit || bytes > limit || total > limit)
        return false;
    total += bytes;
    return true;
}

} // namespace

Jmos_Region* AllocateRegion(int32_t vertexCount, std::span<const int32_t> indexCounts,
                            std::span<const int32_t> polygonCounts, Jerr_ErrorReport** err, const char* function)
{
    const auto indexRecordCount = static_cast<int64_t>(indexCounts.size());
    const auto polygonCount = static_cast<int64_t>(polygonCounts.size());
    std::size_t total = kRegionBytes + kBoxBytes;
    bool sizeOk = indexRecordCount <= std::numeric_limits<int32_t>::max() &&
                  polygonCount <= std::numeric_limits<int32_t>::max() &&
                  AddBytes(total, vertexCount, 2 * sizeof(double)) &&
                  AddBytes(total, indexRecordCount, sizeof(Jmos_IndexRecord)) &&
                  AddBytes(total, polygonCount, sizeof(Jmos_PolygonRecord));
    for (const int32_t count : indexCounts)
        sizeOk = sizeOk && AddBytes(total, count, sizeof(int32_t));
    for (const int32_t count : polygonCounts)
        sizeOk = sizeOk && AddBytes(total, count, sizeof(int32_t));
    if (!sizeOk) {
        HK_FAIL(err, function, message::kTooLarge);
        return nullptr;
    }
    auto* bytes = static_cast<unsigned char*>(Allocate(1, total, JTST_REGIONS));
    if (bytes == nullptr) {
        HK_FAIL(err, function, "No memory");
        return nullptr;
    }
    auto* region = reinterpret_cast<Jmos_Region*>(bytes);
    Jgda_BaseData* box = EmbeddedBox(region);
    box->pointCount = 2;
    box->rowCount = 2;
    box->elementType = JGDA_TYPE_DOUBLE;
    box->kind = JGDA_KIND_MATRIX;
    box->data = reinterpret_cast<double*>(bytes + kRegionBytes + kBoxRecordBytes);
    box->stride = sizeof(double);
    box->yOffset = 2 * sizeof(double);
    region->boundingBox = box;
    std::size_t offset = kRegionBytes + kBoxBytes;
    region->vertexCount = vertexCount;
    region->vertices = vertexCount > 0 ? reinterpret_cast<double*>(bytes + offset) : nullptr;
    offset += static_cast<std::size_t>(vertexCount) * 2 * sizeof(double);
    region->indexRecordCount = static_cast<int32_t>(indexRecordCount);
    region->indexRecords = indexRecordCount > 0 ? reinterpret_cast<Jmos_IndexRecord*>(bytes + offset) : nullptr;
    offset += static_cast<std::size_t>(indexRecordCount) * sizeof(Jmos_IndexRecord);
    region->polygonCount = static_cast<int32_t>(polygonCount);
    region->polygons = polygonCount > 0 ? reinterpret_cast<Jmos_PolygonRecord*>(bytes + offset) : nullptr;
    offset += static_cast<std::size_t>(polygonCount) * sizeof(Jmos_PolygonRecord);
    for (int64_t j = 0; j < indexRecordCount; ++j) {
        Jmos_IndexRecord& record = region->indexRecords[j];
        record.count = indexCounts[static_cast<std::size_t>(j)];
        record.items = record.count > 0 ? reinterpret_cast<int32_t*>(bytes + offset) : nullptr;
        offset += static_cast<std::size_t>(record.count) * sizeof(int32_t);
    }
    for (int64_t j = 0; j < polygonCount; ++j) {
        Jmos_PolygonRecord& record = region->polygons[j];
        record.count = polygonCounts[static_cast<std::size_t>(j)];
        record.items = record.count > 0 ? reinterpret_cast<int32_t*>(bytes + offset) : nullptr;
        record.vertices = region->vertices;
        record.vertexCount = vertexCount;
        offset += static_cast<std::size_t>(record.count) * sizeof(int32_t);
    }
    return region;
}

// Sets up index record {0} and ring 0 as 0 to n - 1. The caller still has to write the vertices
// and then call FinishBoundingBox.
Jmos_Region* AllocateOutlineRegion(int32_t n, Jerr_ErrorReport** err, const char* function)
{
    const int32_t indexCounts[1] = {1};
    const int32_t polygonCounts[1] = {n};
    Jmos_Region* region = AllocateRegion(n, indexCounts, polygonCounts, err, function);
    if (region == nullptr)
        return nullptr;
    region->indexRecords[0].items[0] = 0;
    for (int32_t k = 0; k < n; ++k)
        region->polygons[0].items[k] = k;
    return region;
}

// Point 0 of the box is the low corner and point 1 the high one. A region without vertices is left
// alone, as it has no extent to store.
void FinishBoundingBox(Jmos_Region* region)
{
    if (region->vertexCount < 1)
        return;
    const Box box = VertexBox(region);
    MatrixX(region->boundingBox, 0) = box.minX;
    MatrixY(region->boundingBox, 0) = box.minY;
    MatrixX(region->boundingBox, 1) = box.maxX;
    MatrixY(region->boundingBox, 1) = box.maxY;
}

void ReleaseRegion(Jmos_Region* region)
{
    if (region == nullptr)
        return;
    if (!TakeBlock(region, JTST_REGIONS)) {
        CountMisuse();
        return;
    }
    // A box that someone put in place of the region's own is the region's too.
    if (region->boundingBox != EmbeddedBox(region)) {
        DeleteMatrix(region->boundingBox, nullptr);
    }
    FreeTaken(region, JTST_REGIONS);
}

// Checks what copying needs: no negative counts, and no null pointer where a count is positive.
// Index values are not looked at, and a region without vertices or rings passes.
bool HasSoundLayout(const Jmos_Region* region)
{
    if (region == nullptr)
        return false;
    const Jgda_BaseData* box = region->boundingBox;
    // Two points are required because CopyRegion reads box points 0 and 1 unconditionally.
    if (box == nullptr || box->pointCount < 2 || box->data == nullptr)
        return false;
    if (region->vertexCount < 0 || (region->vertexCount > 0 && region->vertices == nullptr))
        return false;
    if (region->indexRecordCount < 0 || (region->indexRecordCount > 0 && region->indexRecords == nullptr))
        return false;
    if (region->polygonCount < 0 || (region->polygonCount > 0 && region->polygons == nullptr))
        return false;
    for (int32_t j = 0; j < region->indexRecordCount; ++j) {
        const Jmos_IndexRecord& record = region->indexRecords[j];
        if (record.count < 0 || (record.count > 0 && record.items == nullptr))
            return false;
    }
    for (int32_t j = 0; j < region->polygonCount; ++j) {
        const Jmos_PolygonRecord& record = region->polygons[j];
        if (record.count < 0 || (record.count > 0 && record.items == nullptr))
            return false;
    }
    return true;
}

// Adds what the geometry code relies on without checking: at least one vertex and one ring, no
// empty lists, and every index in range. With 4 vertices, index 4 is refused. Having no index
// records is accepted, as each ring then counts as a polygon of its own.
bool HasSoundGeometry(const Jmos_Region* region)
{
    if (!HasSoundLayout(region) || region->vertexCount < 1 || region->polygonCount < 1)
        return false;
    for (int32_t j = 0; j < region->polygonCount; ++j) {
        const Jmos_PolygonRecord& record = region->polygons[j];
        if (record.count < 1)
            return false;
        for (int32_t k = 0; k < record.count; ++k) {
            if (record.items[k] < 0 || record.items[k] >= region->vertexCount)
                return false;
        }
    }
    for (int32_t j = 0; j < region->indexRecordCount; ++j) {
        const Jmos_IndexRecord& record = region->indexRecords[j];
        if (record.count < 1)
            return false;
        for (int32_t k = 0; k < record.count; ++k) {
            if (record.items[k] < 0 || record.items[k] >= region->polygonCount)
                return false;
        }
    }
    return true;
}

// Needs a sound layout first. The loop runs over single coordinates, two for each vertex.
bool HasFiniteVertices(const Jmos_Region* region)
{
    for (int32_t k = 0; k < 2 * region->vertexCount; ++k) {
        if (!std::isfinite(region->vertices[k]))
            return false;
    }
    return true;
}

// The check for a ring record standing alone, against the vertex array and count it carries
// itself. The record must not be null.
bool RecordIsSound(const Jmos_PolygonRecord* record)
{
    if (record->count < 1 || record->items == nullptr || record->vertices == nullptr)
        return false;
    for (int32_t k = 0; k < record->count; ++k) {
        if (record->items[k] < 0 || record->items[k] >= record->vertexCount)
            return false;
    }
    return true;
}

// Expects a region that passed HasSoundLayout. Vertices and rings keep their numbers, so the index
// lists are copied unchanged, even where an index is out of range.
Jmos_Region* CopyRegion(const Jmos_Region* region, Jerr_ErrorReport** err, const char* function)
{
    // Small regions are the rule; the count arrays live on the stack up to this size.
    constexpr int32_t kLocal = 16;
    int32_t localIndex[kLocal];
    int32_t localPolygon[kLocal];
    int32_t* indexCounts = localIndex;
    int32_t* polygonCounts = localPolygon;
    // The destructor releases the heap block on every way out, including a failed AllocateRegion.
    struct Scratch {
        void* block = nullptr;
        ~Scratch() { Release(block, JTST_HEAP_BLOCKS); }
    } scratch;
    // Added in 64 bits, because the sum of two int32_t counts may not fit in one.
    const int64_t records = static_cast<int64_t>(region->indexRecordCount) + region->polygonCount;
    // If either count exceeds 16, both arrays move into one heap block: with 20 index records and
    // 3 rings it holds 23 entries, and polygonCounts starts at entry 20.
    if (region->indexRecordCount > kLocal || region->polygonCount > kLocal) {
        scratch.block = Allocate(static_cast<std::size_t>(records), sizeof(int32_t), JTST_HEAP_BLOCKS);
        if (scratch.block == nullptr) {
            HK_FAIL(err, function, "No memory");
            return nullptr;
        }
        indexCounts = static_cast<int32_t*>(scratch.block);
        polygonCounts = indexCounts + region->indexRecordCount;
    }
    for (int32_t j = 0; j < region->indexRecordCount; ++j)
        indexCounts[j] = region->indexRecords[j].count;
    for (int32_t j = 0; j < region->polygonCount; ++j)
        polygonCounts[j] = region->polygons[j].count;
    // The ring records of the copy already point at its own vertex array after this call. Copying
    // whole records from the source would tie them to the source's memory.
    Jmos_Region* copy = AllocateRegion(
        region->vertexCount, std::span<const int32_t>(indexCounts, static_cast<std::size_t>(region->indexRecordCount)),
        std::span<const int32_t>(polygonCounts, static_cast<std::size_t>(region->polygonCount)), err, function);
    if (copy == nullptr)
        return nullptr;
    // Empty parts may have null pointers, which memcpy must not be given even for zero bytes; the
    // count tests below serve the same purpose.
    if (region->vertexCount > 0) {
        std::memcpy(copy->vertices, region->vertices,
                    static_cast<std::size_t>(region->vertexCount) * 2 * sizeof(double));
    }
    for (int32_t j = 0; j < region->indexRecordCount; ++j) {
        const Jmos_IndexRecord& from = region->indexRecords[j];
        if (from.count > 0)
            std::memcpy(copy->indexRecords[j].items, from.items,
                        static_cast<std::size_t>(from.count) * sizeof(int32_t));
    }
    for (int32_t j = 0; j < region->polygonCount; ++j) {
        const Jmos_PolygonRecord& from = region->polygons[j];
        if (from.count > 0)
            std::memcpy(copy->polygons[j].items, from.items, static_cast<std::size_t>(from.count) * sizeof(int32_t));
    }
    // The stored corners are copied, not recomputed, so the copy keeps the source's box even if it
    // differs from the extent of the vertices.
    for (int64_t k = 0; k < 2; ++k) {
        MatrixX(copy->boundingBox, k) = MatrixX(region->boundingBox, k);
        MatrixY(copy->boundingBox, k) = MatrixY(region->boundingBox, k);
    }
    return copy;
}

} // namespace hk::mos
