// The pieces' regions as a GeoJSON FeatureCollection.
#ifndef PIECEWISE_KIT_GEOJSONEXPORT_H
#define PIECEWISE_KIT_GEOJSONEXPORT_H

#include <string>

#include "piecewise/kit/Export.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// One feature per region of pieces 1 onwards with properties piece, side ("source" or
// "destination") and kind (the piece's transform kind). Rings are closed, outer rings
// counter-clockwise; coordinates are written as they are, without a CRS. Throws Error
// naming the piece for a vertex that is not finite.
std::string ModelToGeoJson(const PiecewiseXForm& model, RegionSide side);

} // namespace piecewise::kit

#endif
