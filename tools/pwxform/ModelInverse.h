// Inverting a loaded model, with the tool's error message when a piece has no inverse.
#ifndef PWXFORM_MODELINVERSE_H
#define PWXFORM_MODELINVERSE_H

#include <string>

#include "piecewise/PiecewiseXForm.h"

namespace pwx {

// Pieces 1 onwards whose transform has no inverse (the triangles whose image has no area) are
// left out first; returns how many. Throws ToolError naming `label` when piece 0 or the host
// cannot be inverted.
int32_t InvertModel(PiecewiseXForm& model, const std::string& label);

// The note the commands print for what InvertModel left out; empty for none.
std::string LeftOutNote(int32_t leftOut);

} // namespace pwx

#endif
