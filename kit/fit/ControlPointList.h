// Control points as a fit takes them, each with the line of its source, from a file or memory.
#ifndef PIECEWISE_KIT_CONTROLPOINTLIST_H
#define PIECEWISE_KIT_CONTROLPOINTLIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

struct ControlPoints {
    std::vector<PointPair> pairs;   // source is the model's input
    std::vector<int64_t> lines;     // the file line of each pair
    std::vector<std::string> notes; // skipped points and the like, one line each
    std::string crs;                // the targets' CRS as the file names it (unchecked), or empty
    // Rows a .points file has with enable 0: no fit takes them, a check weighs them against the
    // others. Their file lines beside them.
    std::vector<PointPair> disabledPairs;
    std::vector<int64_t> disabledLines;
};

// Throws Error naming label and the line of the first pair with a coordinate that is not a finite
// number, as the file reader words it; drops repeats of the same pair (noted), and throws Error
// for a source point that repeats with a different target.
void RemoveRepeatedPoints(ControlPoints& points, const std::string& label);

} // namespace piecewise::kit

#endif
