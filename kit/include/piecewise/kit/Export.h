// Writing a model's pieces out as pictures and features.
#ifndef PIECEWISE_KIT_EXPORT_H
#define PIECEWISE_KIT_EXPORT_H

#include <string>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

enum class RegionSide { Source, Destination, Both };

// A GeoJSON FeatureCollection: one feature per region of pieces 1 onwards, with properties
// piece, side ("source" or "destination") and kind. Rings closed, outer rings counter-clockwise,
// coordinates as they are, the side's CRS in the top-level "crs" member OGR and QGIS read. Throws
// Error naming the piece for a vertex that is not finite, and for both sides when their CRSs
// differ. Without a side, DefaultRegionSide's.
PIECEWISE_KIT_API std::string ToGeoJson(const Model& model, RegionSide side);
PIECEWISE_KIT_API std::string ToGeoJson(const Model& model);

// The side that works for every model: both when the sides have the same CRS or neither has one,
// else the destination side (a fitted model's pixel side has no CRS).
PIECEWISE_KIT_API RegionSide DefaultRegionSide(const Model& model);

// An SVG picture: the source pieces on the left, their destination pieces on the right, each
// panel scaled to panelSize pixels, a piece the same colour on both sides.
PIECEWISE_KIT_API std::string ToSvg(const Model& model, int panelSize = 480);

} // namespace piecewise::kit

#endif
