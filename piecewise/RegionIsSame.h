// Internal: exact comparison of two regions, member by member, without the region service.
#ifndef PIECEWISE_REGIONISSAME_H
#define PIECEWISE_REGIONISSAME_H

#include "hostkit/jerr.h"
#include "hostkit/jmos.h"

namespace piecewise {

// 1 when the two regions are the same, else 0. The same pointer (null included) is the same
// region; otherwise a null region matches nothing. Compared are the polygon, vertex and
// index-record counts, the bounding box, the vertices and every index and polygon record, as
// IEEE doubles and integers: a NaN matches nothing, +0.0 matches -0.0. When location is given
// it is set to null; no report is ever made.
int RegionIsSame(const Jmos_Region* first, const Jmos_Region* second, Jerr_ErrorReport** location);

} // namespace piecewise

#endif
