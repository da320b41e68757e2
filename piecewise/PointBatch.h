// Internal: mapping a batch of points through a list of pieces, by either of two routes that
// give the same result, the same transform calls and the same failure states; the grid route may
// leave out point-in-polygon tests whose answer is certain (see PieceGrid.h).
#ifndef PIECEWISE_POINTBATCH_H
#define PIECEWISE_POINTBATCH_H

#include <cstdint>

#include "hostkit/jerr.h"
#include "hostkit/jmos.h"
#include "hostkit/jxfr.h"
#include "piecewise/PiecewiseXForm.h" // for PIECEWISE_API

namespace piecewise {

// The pieces as the model holds them; every pointer is borrowed from the model.
struct PieceSet {
    int32_t count;                           // pieces, piece 0 being the default one
    const jxfr_XForm* const* xforms;         // count transforms, or null for an empty model
    const Jmos_Region* const* sourceRegions; // count regions (each may be null), or null
};

enum class PointRoute {
    Chosen, // the batch's size and the piece count decide
    Scan,   // piece after piece over every untaken point: the reference route
    Grid,   // each point's piece found through a grid of piece boxes, then piece after piece;
            // falls back to Scan when the scratch blocks cannot hold a grid
    Spans,  // the points are a window's pixels (see PixelRows): each piece found row by row,
            // then piece after piece as on the grid route
};

// A raster window's pixels in row order, point (c, r) being
// ((C * a[0] + a[2]) + R * a[1], (C * a[3] + a[5]) + R * a[4]) with C = firstColumn + c and
// R = firstRow + r as doubles.
struct PixelRows {
    int64_t firstColumn;
    int64_t firstRow;
    int32_t columns;
    int32_t rows;
    const double* affine; // six coefficients, borrowed
};

// The body of PiecewiseXForm::Transform on the given route. Exported only so that tests can
// hold the two routes against each other; hosts use the class.
// `rows` describes the points for the Spans route, which needs it and n == columns * rows.
PIECEWISE_API void MapPointBatch(const PieceSet& pieces, int32_t n, double* input, double* output,
                                 Jerr_ErrorReport** err, PointRoute route, const PixelRows* rows = nullptr);

} // namespace piecewise

#endif
