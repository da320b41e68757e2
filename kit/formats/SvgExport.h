// A picture of a model: its source pieces on the left, their destination pieces on the right.
#ifndef PIECEWISE_KIT_SVGEXPORT_H
#define PIECEWISE_KIT_SVGEXPORT_H

#include <string>

#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// Each panel is scaled to fit `panelSize` pixels; a piece has the same colour on both sides.
// When the model turns the plane over (image rows down, map north up), the source is drawn with
// y down and the destination with y up, so that neither looks mirrored.
std::string ModelToSvg(const PiecewiseXForm& model, int panelSize = 480);

} // namespace piecewise::kit

#endif
