// The pieces' regions as a GeoJSON FeatureCollection.
#ifndef PIECEWISE_KIT_GEOJSONEXPORT_H
#define PIECEWISE_KIT_GEOJSONEXPORT_H

#include <string>

#include "piecewise/kit/Export.h"
#include "piecewise/kit/Model.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// One feature per region of pieces 1 onwards with properties piece, side ("source" or
// "destination") and kind (the piece's transform kind). Rings are closed, outer rings
// counter-clockwise; coordinates are written as they are. The CRS of the side written goes into
// the top-level "crs" member that OGR and QGIS read (RFC 7946 has none for projected
// coordinates); both sides go into one collection only when they have the same CRS. Throws
// Error naming the piece for a vertex that is not finite, and for both sides in different CRSs.
std::string ModelToGeoJson(const PiecewiseXForm& model, RegionSide side, const ModelCrs& crs = {});

// Both when the sides have the same CRS or neither has one, else Destination.
RegionSide DefaultRegionSide(const ModelCrs& crs);

} // namespace piecewise::kit

#endif
