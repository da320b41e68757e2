// Internal: finding each point's piece through a per-call grid of piece boxes.
//
// The grid lives in the call's scratch blocks only while they are free, so a batch costs no
// memory beyond them. Every piece's box is taken from its vertices; those that meet the points'
// extent enter runs that fit the blocks, in ascending order, and within a run every grid cell
// lists the pieces whose box reaches it, in ascending order. A point is thus tested, in ascending
// order, against exactly the pieces whose box it lies in until one takes it (a NaN point, which
// every box admits, against every piece): the same point-in-polygon tests as the scan of every
// piece, only found faster. The exception is a cell that lies wholly inside one triangle piece,
// by margins no rounding closes, with every piece listed before it wholly clear of the cell: its
// points go to that piece without a test, as the tests would have sent them. A host thus sees
// fewer point-in-polygon tests than the scan makes, never others.
#ifndef PIECEWISE_PIECEGRID_H
#define PIECEWISE_PIECEGRID_H

#include <cstdint>

#include "PointBatch.h"

namespace piecewise {

// The bytes of the scratch block the grid is laid out in: a batch's gather buffer of n points.
inline int64_t ScratchBytes(int32_t n)
{
    return 2 * static_cast<int64_t>(sizeof(double)) * n;
}

// True when blocks sized for n points can hold a grid of at least one piece.
bool PieceGridFits(int32_t n);

// For every point j, sets pieceOf[j] to the lowest piece from 1 onwards that takes it, and
// leaves it 0 where none does. scratch (ScratchBytes(n), aligned for doubles) and indexList
// (n entries) are scratch: the grid makes its own objects in scratch, so that whatever was there
// before is gone and its user makes its own again. pieceOf must start all 0. Needs
// PieceGridFits(n).
void FindPieces(const PieceSet& pieces, int32_t n, const double* input, void* scratch, int32_t* indexList,
                int32_t* pieceOf);

} // namespace piecewise

#endif
