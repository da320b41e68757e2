// A ring's vertices as a coordinate block.
#include "hostkit/jmos.h"
#include "jfga/Block.h"
#include "jgda/Matrix.h"
#include "jmos/Region.h"
#include "support/Support.h"

namespace {

constexpr const char* kToBlock = "jmos_PolygonToCoordinateBlock";

} // namespace

Jfga_CoordBlock* jmos_PolygonToCoordinateBlock(const Jmos_PolygonRecord* record, Jerr_ErrorReport** err)
{
    // The call record is built before any check, so the count is read only from a non-null record.
    const hk::Call call{JTST_jmos_PolygonToCoordinateBlock, record, nullptr, record != nullptr ? record->count : 0, 0};
    return hk::Entry<Jfga_CoordBlock*>(kToBlock, call, err, nullptr, [&]() -> Jfga_CoordBlock* {
        if (record == nullptr) {
            HK_FAIL(err, kToBlock, hk::mos::message::kNullRecord);
            return nullptr;
        }
        // Has to come before the copy, which uses each index without a range test of its own.
        if (!hk::mos::RecordIsSound(record)) {
            HK_FAIL(err, kToBlock, hk::mos::message::kBadRecord);
            return nullptr;
        }
        Jfga_CoordBlock* block = hk::CreateBlock(record->count, err);
        if (block == nullptr)
            return nullptr;
        Jgda_BaseData* matrix = block->matrices[0];
        for (int32_t k = 0; k < record->count; ++k) {
            // Points follow ring order, not vertex order: items {2, 0} take their coordinates from
            // vertices[4], [5] and then [0], [1]. A repeated index gives a repeated point, and no
            // closing point is added.
            const int32_t index = record->items[k];
            hk::MatrixX(matrix, k) = record->vertices[2 * index];
            hk::MatrixY(matrix, k) = record->vertices[2 * index + 1];
        }
        return block;
    });
}
