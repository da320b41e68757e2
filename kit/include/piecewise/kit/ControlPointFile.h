// Control points as read from a file, each with where it came from: what a fit takes from a
// reader (Import.h reads them).
#ifndef PIECEWISE_KIT_CONTROLPOINTFILE_H
#define PIECEWISE_KIT_CONTROLPOINTFILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Size.h"

namespace piecewise::kit {

struct ControlPointFile {
    std::vector<PointPair> pairs;
    std::string crs;
    std::vector<int64_t> lines;     // where pairs[i] came from: its file line, or a GCP's number from 1
    std::vector<std::string> notes; // skipped points, a raster's GCP CRS, one line each
    // A raster's width and height: the pixel plane its GCPs' x y lie on, which a spline fit
    // covers by default. None for a text file.
    std::optional<Size> image;
    // A .points file's rows with enable 0, and their lines: a fit skips them (with a note), a
    // check shows them.
    std::vector<PointPair> disabledPairs;
    std::vector<int64_t> disabledLines;
};

} // namespace piecewise::kit

#endif
