// Reading what models are made from: control point files and triangulation files.
#ifndef PIECEWISE_KIT_IMPORT_H
#define PIECEWISE_KIT_IMPORT_H

#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/DefaultKind.h"
#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

// Plain "x y X Y" lines (blanks or commas between fields, '#' comments, an optional header of
// names), or a QGIS georeferencer .points file (known by its mapX header; its rows' source y
// runs negative and is turned round, rows with enable 0 are skipped). Throws Error naming the
// label or file and the line of the fault.
PIECEWISE_KIT_API std::vector<PointPair> ParseControlPointText(const std::string& text, const std::string& label);
PIECEWISE_KIT_API std::vector<PointPair> ReadControlPointFile(const std::string& path);

// A triangulation file (the JSON "triangulation_file" of PROJ's tinshift, versions 1.0 and 1.1,
// horizontal components): one exact affine per triangle (triangles without area in the source
// left out, those without area in the target kept with their flat affine), the pieces beyond
// the hull that the file's fallback_strategy asks for (nearest_side, nearest_centroid, out to
// the vertices' diagonal), and piece 0 of the given kind for everywhere else, also where the
// file asks for none (Identity keeps such points where they are). Throws Error naming the label
// or file and what is wrong.
PIECEWISE_KIT_API Model ImportTriangulationText(const std::string& json, const std::string& label,
                                                DefaultKind kind = DefaultKind::Identity);
PIECEWISE_KIT_API Model ImportTriangulationFile(const std::string& path, DefaultKind kind = DefaultKind::Identity);

} // namespace piecewise::kit

#endif
