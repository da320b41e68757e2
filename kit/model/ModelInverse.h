// Inverting a loaded model, with the tool's error message when a piece has no inverse.
#ifndef PIECEWISE_KIT_MODELINVERSE_H
#define PIECEWISE_KIT_MODELINVERSE_H

#include <string>

#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// Pieces 1 onwards whose affine is flat (the triangles whose image has no area) are left out
// first; returns how many. Throws Error naming `label` when piece 0 or the host
// cannot be inverted.
int32_t InvertModel(PiecewiseXForm& model, const std::string& label);

// The note the commands print for what InvertModel left out; empty for none.
std::string LeftOutNote(int32_t leftOut);

} // namespace piecewise::kit

#endif
