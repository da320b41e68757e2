// IIIF Georeference Annotations: the JSON in which historical map collections publish control
// points, each a GeoJSON Point feature with the image position it marks in "resourceCoords".
#ifndef PIECEWISE_KIT_GEOREFERENCEANNOTATION_H
#define PIECEWISE_KIT_GEOREFERENCEANNOTATION_H

#include <string>

#include "fit/ControlPointList.h"

namespace piecewise::kit {

// True when the text, past blanks and a byte-order mark, opens a JSON object: no control point
// text does.
bool LooksLikeJsonObject(const std::string& text);

// One georeferencing Annotation, or an AnnotationPage that holds one: the source of each point is
// its resourceCoords taken as GDAL's pixel and line (0 0 the image's top left corner, 0.5 0.5 the
// centre of its first pixel: the annotation's pixel coordinates count from the same corner, so
// they are kept as they are), the target the feature's longitude and latitude, the CRS
// EPSG:4326 in that order (GeoJSON's WGS 84). The "line" of a point is its feature's number from
// 1. Throws Error naming the label and the feature at fault.
ControlPoints ParseGeoreferenceAnnotation(const std::string& text, const std::string& label);

} // namespace piecewise::kit

#endif
