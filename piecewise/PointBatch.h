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
};

// The body of PiecewiseXForm::Transform on the given route. Exported only so that tests can
// hold the two routes against each other; hosts use the class.
PIECEWISE_API void MapPointBatch(const PieceSet& pieces, int32_t n, double* input, double* output,
                                 Jerr_ErrorReport** err, PointRoute route);

} // namespace piecewise

#endif
