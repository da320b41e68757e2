// Whether a model turns the plane over, as a mapping from image rows (y down) to a north-up map does.
#ifndef PIECEWISE_KIT_ORIENTATION_H
#define PIECEWISE_KIT_ORIENTATION_H

#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// By the pieces' regions: true when most pieces' destination outlines run the other way round
// from their source outlines. Without regions, by piece 0 around the origin.
bool PiecesTurnOver(const PiecewiseXForm& model);

} // namespace piecewise::kit

#endif
