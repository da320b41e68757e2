// Matrices: the record and its two rows in one block, so that one count stands for one matrix.
#include "jgda/Matrix.h"

#include <cstddef>

#include "support/Support.h"

namespace hk {
namespace {

// The rows start after the record. Those of a matrix from kAlignedFrom points on start on a
// 64-byte boundary, for aligned vector loads; a small matrix (a region's box, a triangle's
// corners) is not worth the padding, since a model holds one or two per piece.
constexpr std::size_t kDataOffset = 48;
static_assert(sizeof(Jgda_BaseData) <= kDataOffset && kDataOffset % alignof(double) == 0);
constexpr int32_t kAlignedFrom = 16;

const char* const kCreate = "jgda_BaseDataCreate";
const char* const kDelete = "jgda_BaseDataDelete";

} // namespace

Jgda_BaseData* CreateMatrix(int32_t pointCount, Jerr_ErrorReport** err)
{
    if (pointCount < 0) {
        HK_FAILF(err, kCreate, "negative point count %d", pointCount);
        return nullptr;
    }
    std::size_t rowBytes = static_cast<std::size_t>(pointCount) * sizeof(double);
    // calloc blocks are 16-byte aligned; over-allocate to align the rows to 64 bytes.
    const std::size_t padding = pointCount >= kAlignedFrom ? 64 : 0;
    void* block = Allocate(1, kDataOffset + 2 * rowBytes + padding, JTST_MATRICES);
    if (block == nullptr) {
        HK_FAILF(err, kCreate, "No memory for a matrix of %d points", pointCount);
        return nullptr;
    }
    auto* matrix = static_cast<Jgda_BaseData*>(block);
    auto base = reinterpret_cast<std::uintptr_t>(block) + kDataOffset;
    if (padding != 0) {
        base = (base + 63) & ~static_cast<std::uintptr_t>(63);
    }
    matrix->pointCount = pointCount;
    matrix->rowCount = 2;
    matrix->elementType = JGDA_TYPE_DOUBLE;
    matrix->kind = JGDA_KIND_MATRIX;
    matrix->data = reinterpret_cast<double*>(base);
    matrix->stride = sizeof(double);
    matrix->yOffset = static_cast<ptrdiff_t>(rowBytes);
    return matrix;
}

// Release itself decides whether the pointer is a live matrix, so no field of the record is read
// before that is known. One release covers record and rows.
bool DeleteMatrix(Jgda_BaseData* matrix, Jerr_ErrorReport** err)
{
    if (matrix == nullptr) {
        return true;
    }
    if (!Release(matrix, JTST_MATRICES)) {
        HK_FAIL(err, kDelete, "not a live matrix");
        return false;
    }
    return true;
}

bool IsLiveMatrix(const Jgda_BaseData* matrix)
{
    return IsLiveBlock(matrix, JTST_MATRICES);
}

} // namespace hk

extern "C" {

JHK_API Jgda_BaseData* jgda_BaseDataCreate(int32_t rowCount, int32_t pointCount, int32_t elementType, int32_t kind,
                                           int32_t flags, Jerr_ErrorReport** err)
{
    const hk::Call call{JTST_jgda_BaseDataCreate, nullptr, nullptr, pointCount, elementType};
    return hk::Entry<Jgda_BaseData*>(hk::kCreate, call, err, nullptr, [&]() -> Jgda_BaseData* {
        // Each argument has its own check, so the report names the first one that is unsupported.
        // A negative point count is left to CreateMatrix.
        if (rowCount != 2) {
            HK_FAILF(err, hk::kCreate, "unsupported row count %d (only 2)", rowCount);
            return nullptr;
        }
        if (elementType != JGDA_TYPE_DOUBLE) {
            HK_FAILF(err, hk::kCreate, "unknown element type %d (only 10, doubles)", elementType);
            return nullptr;
        }
        if (kind != JGDA_KIND_MATRIX) {
            HK_FAILF(err, hk::kCreate, "unknown kind %d (only 2, matrix)", kind);
            return nullptr;
        }
        if (flags != 0) {
            HK_FAILF(err, hk::kCreate, "unknown flags %d", flags);
            return nullptr;
        }
        return hk::CreateMatrix(pointCount, err);
    });
}

JHK_API void jgda_BaseDataDelete(Jgda_BaseData* matrix, Jerr_ErrorReport** err)
{
    // The call returns nothing, so a refused pointer shows only in err.
    const hk::Call call{JTST_jgda_BaseDataDelete, matrix, nullptr, 0, 0, hk::Faults::kReportOnly};
    hk::Entry(hk::kDelete, call, err, [&] { hk::DeleteMatrix(matrix, err); });
}

} // extern "C"
