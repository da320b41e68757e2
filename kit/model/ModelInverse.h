// Inverting a loaded model, with the tool's error message when a piece has no inverse.
#ifndef PIECEWISE_KIT_MODELINVERSE_H
#define PIECEWISE_KIT_MODELINVERSE_H

#include <string>

#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// Throws Error naming `label` when the model cannot be inverted.
void InvertModel(PiecewiseXForm& model, const std::string& label);

} // namespace piecewise::kit

#endif
