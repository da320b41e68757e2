// Control point files: plain "x y X Y" text, or a QGIS georeferencer .points file.
#ifndef PIECEWISE_KIT_CONTROLPOINTS_H
#define PIECEWISE_KIT_CONTROLPOINTS_H

#include <string>
#include <vector>

#include "fit/ControlPointList.h"
#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

// Plain text: one "x y X Y" point per line, fields separated by blanks or commas, '#' starts a
// comment, an optional header line of names first. QGIS .points (recognised by its mapX header):
// columns by name, sourceX, -sourceY (its rows run negative) the source, mapX, mapY the target,
// rows with enable 0 kept apart (disabledPairs). Either may begin with a "#CRS: DEFINITION"
// line naming the targets' CRS. Throws Error naming `label` and the line of the fault.
ControlPoints ParseControlPoints(const std::string& text, const std::string& label);
ControlPoints ReadControlPoints(const std::string& path);

// The CRS of the "#CRS:" line, once GDAL knows it; throws Error naming label's line 1 otherwise.
// Apart from reading, so that a CRS given on the command line can stand in for one GDAL does
// not know.
std::string CheckedCrs(const ControlPoints& points, const std::string& label);

} // namespace piecewise::kit

#endif
