// Coordinate blocks: the record and its one matrix slot in one block.
#include "jfga/Block.h"

#include "jgda/Matrix.h"
#include "support/Support.h"

namespace hk {
namespace {

// The block must stay the first member: callers hold its address, and that same address is later
// given to Release and FreeTaken as the start of the allocation.
struct BlockStorage {
    Jfga_CoordBlock block;
    Jgda_BaseData* slot; // owned
};

const char* const kPtrCreate = "jfga_CoordBlockPtrCreate";
const char* const kBaseCreate = "jfga_BaseCoordBlockCreate";
const char* const kDelete = "jfga_CoordBlockDelete";

} // namespace

Jfga_CoordBlock* CreateEmptyBlock(Jerr_ErrorReport** err)
{
    auto* storage = static_cast<BlockStorage*>(Allocate(1, sizeof(BlockStorage), JTST_BLOCKS));
    if (storage == nullptr) {
        HK_FAIL(err, kPtrCreate, "No memory for a coordinate block");
        return nullptr;
    }
    // Points into the same allocation, so a copy of the record made by value would still refer to
    // this slot. The slot itself starts out null, meaning empty.
    storage->block.matrices = &storage->slot;
    storage->block.slotCount = 1;
    return &storage->block;
}

Jfga_CoordBlock* CreateBlock(int32_t pointCount, Jerr_ErrorReport** err)
{
    Jfga_CoordBlock* block = CreateEmptyBlock(err);
    if (block == nullptr) {
        return nullptr;
    }
    block->matrices[0] = CreateMatrix(pointCount, err);
    if (block->matrices[0] == nullptr) {
        // The slot is still empty, so releasing the record alone is enough; the report from
        // CreateMatrix stays in err.
        Release(block, JTST_BLOCKS);
        return nullptr;
    }
    return block;
}

void DeleteBlock(Jfga_CoordBlock* block, Jerr_ErrorReport** err)
{
    if (block == nullptr) {
        return;
    }
    // Claims the block before any of its fields are read, so a pointer that is not live is refused
    // without being followed.
    if (!TakeBlock(block, JTST_BLOCKS)) {
        CountMisuse();
        HK_FAIL(err, kDelete, "not a live coordinate block");
        return;
    }
    for (int32_t i = 0; i < block->slotCount; ++i) {
        Jgda_BaseData* matrix = block->matrices[i];
        // Normal for a block from jfga_CoordBlockPtrCreate that was never filled. A caller who
        // wants to keep a matrix must null its slot before the delete.
        if (matrix == nullptr) {
            continue;
        }
        if (!TakeBlock(matrix, JTST_MATRICES)) {
            HK_FAILF(err, kDelete, "slot %d does not hold a live matrix; left alone", i);
            continue;
        }
        FreeTaken(matrix, JTST_MATRICES);
    }
    // Freed last, because the loop reads slotCount and the slot from this memory.
    FreeTaken(block, JTST_BLOCKS);
}

} // namespace hk

extern "C" {

JHK_API Jfga_CoordBlock* jfga_CoordBlockPtrCreate(int32_t slotCount, Jerr_ErrorReport** err)
{
    const hk::Call call{JTST_jfga_CoordBlockPtrCreate, nullptr, nullptr, slotCount, 0};
    return hk::Entry<Jfga_CoordBlock*>(hk::kPtrCreate, call, err, nullptr, [&]() -> Jfga_CoordBlock* {
        // BlockStorage has room for exactly one slot.
        if (slotCount != 1) {
            HK_FAILF(err, hk::kPtrCreate, "unsupported slot count %d (only 1)", slotCount);
            return nullptr;
        }
        return hk::CreateEmptyBlock(err);
    });
}

JHK_API Jfga_CoordBlock* jfga_BaseCoordBlockCreate(int32_t rowCount, int32_t pointCount, int32_t slotCount,
                                                   int32_t elementType, Jerr_ErrorReport** err)
{
    const hk::Call call{JTST_jfga_BaseCoordBlockCreate, nullptr, nullptr, pointCount, 0};
    return hk::Entry<Jfga_CoordBlock*>(hk::kBaseCreate, call, err, nullptr, [&]() -> Jfga_CoordBlock* {
        // A count of 0 passes and gives a matrix without points. Only pointCount is handed on,
        // since CreateMatrix fixes two rows of doubles itself.
        if (rowCount != 2 || slotCount != 1 || elementType != JGDA_TYPE_DOUBLE || pointCount < 0) {
            HK_FAILF(err, hk::kBaseCreate, "unsupported block (%d rows, %d points, %d slots, element type %d)",
                     rowCount, pointCount, slotCount, elementType);
            return nullptr;
        }
        return hk::CreateBlock(pointCount, err);
    });
}

JHK_API void jfga_CoordBlockDelete(Jfga_CoordBlock* block, Jerr_ErrorReport** err)
{
    // A planned fault may add a report here but must not keep the block from being released.
    const hk::Call call{JTST_jfga_CoordBlockDelete, block, nullptr, 0, 0, hk::Faults::kReportOnly};
    hk::Entry(hk::kDelete, call, err, [&] { hk::DeleteBlock(block, err); });
}

} // extern "C"
