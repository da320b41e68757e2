// Internal: finding each pixel's piece of a raster window row by row, from where each row
// crosses the edges of the triangle pieces, instead of locating every point.
//
// A pixel whose side of every edge of a triangle is certain, by margins far beyond the rounding
// of its point, is taken or passed over without a test; every other pixel goes through the box
// test and the host's point-in-polygon test exactly as the scan of every piece would send it, as
// does every pixel of a piece that is not a triangle. Pieces are visited in ascending order and
// each takes only untaken pixels, so every pixel ends with the piece the scan would give it; a
// host sees fewer point-in-polygon tests than the scan makes, never others.
#ifndef PIECEWISE_WINDOWSPANS_H
#define PIECEWISE_WINDOWSPANS_H

#include <cstdint>

#include "PointBatch.h"

namespace piecewise {

// True when the pieces are few enough against the window's pixels for rows to pay.
bool SpansPay(const PieceSet& pieces, const PixelRows& rows);

// For every pixel j (in row order) of the points in `input`, which are the window's pixels
// through the affine as PixelRows describes, sets pieceOf[j] to the lowest piece from 1 onwards
// that takes it and leaves it 0 where none does. pieceOf must start all 0.
void FindPiecesBySpans(const PieceSet& pieces, const PixelRows& rows, const double* input, int32_t* pieceOf);

} // namespace piecewise

#endif
