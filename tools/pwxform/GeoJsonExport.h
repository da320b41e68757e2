// The pieces' regions as a GeoJSON FeatureCollection.
#ifndef PWXFORM_GEOJSONEXPORT_H
#define PWXFORM_GEOJSONEXPORT_H

#include <string>

#include "piecewise/PiecewiseXForm.h"

namespace pwx {

enum class RegionSide { Source, Destination, Both };

// One feature per region of pieces 1 onwards with properties piece, side ("source" or
// "destination") and kind (the piece's transform kind). Rings are closed, outer rings
// counter-clockwise; coordinates are written as they are, without a CRS. Throws ToolError
// naming the piece for a vertex that is not finite.
std::string ModelToGeoJson(const PiecewiseXForm& model, RegionSide side);

} // namespace pwx

#endif
