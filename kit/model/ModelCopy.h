// A copy of a model with another piece 0 and, if asked, only some of its other pieces.
#ifndef PIECEWISE_KIT_MODELCOPY_H
#define PIECEWISE_KIT_MODELCOPY_H

#include <memory>
#include <vector>

#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// Piece 0 is a copy of `pieceZero`; piece i >= 1 of the model is kept where keep is empty or
// keep[i] is true. The appended affine is the identity. Throws Error when the host cannot
// make the copy.
std::unique_ptr<PiecewiseXForm> CopyWithPieceZero(const PiecewiseXForm& model, const jxfr_XForm* pieceZero,
                                                  const std::vector<bool>& keep = {});

} // namespace piecewise::kit

#endif
