// Regions made from one outline: from a vertex array or from a coordinate block's points.
#include <cstring>

#include "hostkit/jmos.h"
#include "jgda/Matrix.h"
#include "jmos/Region.h"
#include "support/Support.h"

namespace {

constexpr const char* kFromVertices = "jmos_RegionFromVertices";
constexpr const char* kFromBlock = "jmos_SingleCoordBlockToRegion";

} // namespace

// Makes a region with a single ring that visits the n points in the order given. The coordinates
// are copied, so the region does not refer to xy afterwards.
Jmos_Region* jmos_RegionFromVertices(int32_t n, const double* xy, Jerr_ErrorReport** err)
{
    const hk::Call call{JTST_jmos_RegionFromVertices, xy, nullptr, n, 0};
    return hk::Entry<Jmos_Region*>(kFromVertices, call, err, nullptr, [&]() -> Jmos_Region* {
        // The count is tested before the pointer: n = 0 with a null xy is reported as a bad count.
        if (n < 1) {
            HK_FAIL(err, kFromVertices, hk::mos::message::kBadVertexCount);
            return nullptr;
        }
        if (xy == nullptr) {
            HK_FAIL(err, kFromVertices, hk::mos::message::kNullVertices);
            return nullptr;
        }
        Jmos_Region* region = hk::mos::AllocateOutlineRegion(n, err, kFromVertices);
        if (region == nullptr)
            return nullptr;
        // Two doubles per vertex: n = 3 copies six. The cast comes first so that the product is
        // formed in size_t, not in int32_t.
        std::memcpy(region->vertices, xy, static_cast<std::size_t>(n) * 2 * sizeof(double));
        hk::mos::FinishBoundingBox(region);
        return region;
    });
}

// Only the block's first matrix is used; further slots are ignored. Its point k becomes vertex k
// of a single ring.
Jmos_Region* jmos_SingleCoordBlockToRegion(const Jfga_CoordBlock* block, int32_t flags, Jerr_ErrorReport** err)
{
    const hk::Call call{JTST_jmos_SingleCoordBlockToRegion, block, nullptr, flags, 0};
    return hk::Entry<Jmos_Region*>(kFromBlock, call, err, nullptr, [&]() -> Jmos_Region* {
        if (block == nullptr) {
            HK_FAIL(err, kFromBlock, hk::mos::message::kNullBlock);
            return nullptr;
        }
        // No flag is supported, so any nonzero value is refused before the block's contents are
        // looked at.
        if (flags != 0) {
            HK_FAIL(err, kFromBlock, hk::mos::message::kBadFlags);
            return nullptr;
        }
        // The order matters: the slot array and its count are checked before slot 0 is read, and
        // slot 0 before its data.
        if (block->matrices == nullptr || block->slotCount < 1 || block->matrices[0] == nullptr ||
            block->matrices[0]->data == nullptr) {
            HK_FAIL(err, kFromBlock, hk::mos::message::kNoMatrix);
            return nullptr;
        }
        const Jgda_BaseData* matrix = block->matrices[0];
        const int32_t n = matrix->pointCount;
        if (n < 1) {
            HK_FAIL(err, kFromBlock, hk::mos::message::kEmptyMatrix);
            return nullptr;
        }
        Jmos_Region* region = hk::mos::AllocateOutlineRegion(n, err, kFromBlock);
        if (region == nullptr)
            return nullptr;
        for (int32_t k = 0; k < n; ++k) {
            region->vertices[2 * k] = hk::MatrixX(matrix, k);
            region->vertices[2 * k + 1] = hk::MatrixY(matrix, k);
        }
        // Must follow the loop, since the box is taken from the vertices just written.
        hk::mos::FinishBoundingBox(region);
        return region;
    });
}
