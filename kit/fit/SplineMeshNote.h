// What a warp says when its input reaches beyond the mesh of a spline model: there the map is
// no longer the spline but what the model does outside its mesh.
#ifndef PIECEWISE_KIT_SPLINEMESHNOTE_H
#define PIECEWISE_KIT_SPLINEMESHNOTE_H

#include <string>

#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// A note when the model is a spline fit and the input's pixel plane, 0 0 to columns rows, is
// not within its mesh (the pieces other than piece 0 and the skirt); empty otherwise.
std::string BeyondSplineMeshNote(const PiecewiseXForm& model, double columns, double rows);

} // namespace piecewise::kit

#endif
