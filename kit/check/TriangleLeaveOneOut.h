// Leave-one-out through the Delaunay triangles: a point inside the hull is mapped through the
// triangle of its re-triangulated star (the rest of the triangulation does not change when it
// goes). A point on the hull lies beyond the others once left out: it is mapped as their fit's
// outside rule maps it (piece 0, the skirt along their hull, the nearest side or the nearest
// centroid), made from the others' triangulation, which is this one with the star replaced.
// Only where a point lies on the others' hull or at a border of their outside pieces, or a
// triangle has no area, does a refit of the others decide.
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
    size_t refitted = 0;                                  // points that only a refit could tell
};

// pairs: distinct sources, at least three, not all on one line (the caller checks).
LeaveOneOut TriangleLeaveOneOut(const std::vector<PointPair>& pairs, const FitOptions& options);

} // namespace piecewise::kit

#endif
