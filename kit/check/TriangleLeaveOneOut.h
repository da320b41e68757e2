// Leave-one-out through the Delaunay triangles: a point inside the hull is mapped through the
// triangle of its re-triangulated star (the rest of the triangulation does not change when it
// goes). A point on the hull lies beyond the others once left out: it is mapped by their piece 0
// and, for the skirt, by the skirt along their hull, both made from the others alone; for the
// nearest-side and nearest-centroid rules, by a refit of the others.
#ifndef PIECEWISE_KIT_CHECK_TRIANGLELEAVEONEOUT_H
#define PIECEWISE_KIT_CHECK_TRIANGLELEAVEONEOUT_H

#include <string>
#include <utility>
#include <vector>

#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

struct LeaveOneOut {
    std::vector<Point> mapped;       // where the fit without point i maps point i's source (NaN: no value)
    std::vector<bool> onHull;        // point i is on the hull of all points
    std::vector<Triangle> triangles; // the Delaunay triangles of all points
    std::vector<std::pair<size_t, std::string>> failures; // refits that failed: the point, the message
};

// pairs: distinct sources, at least three, not all on one line (the caller checks).
LeaveOneOut TriangleLeaveOneOut(const std::vector<PointPair>& pairs, const FitOptions& options);

} // namespace piecewise::kit

#endif
