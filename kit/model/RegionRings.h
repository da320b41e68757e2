// A region as polygons of closed rings, for writers that need whole polygons (GeoJSON, SVG).
#ifndef PIECEWISE_KIT_REGIONRINGS_H
#define PIECEWISE_KIT_REGIONRINGS_H

#include <vector>

#include "hostkit/jmos.h"
#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

// The region's polygons as its index records list them (its outline alone when it has none).
// Outer rings run counter-clockwise, holes clockwise.
std::vector<PolygonRings> RegionPolygons(const Jmos_Region* region);

double RingSignedArea(const Ring& ring);

} // namespace piecewise::kit

#endif
