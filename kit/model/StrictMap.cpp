/*
 * Maps points in place and refuses the batch when a result is NaN. Both directions share one
 * template, which maps the whole span first and scans it afterwards, so after a throw the caller's
 * coordinates are already overwritten.
 */
#include "piecewise/kit/StrictMap.h"

#include <cmath>
#include <string>

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {
template <typename MapFunction>
void MapRefusingNoImage(std::span<double> xy, MapFunction map)
{
    map(xy);
    int64_t first = FirstPointWithoutImage(xy);
    if (first < 0) {
        return;
    }
    throw Error("point " + std::to_string(first) + " is outside every piece of the model and has no image");
}
} // namespace

int64_t FirstPointWithoutImage(std::span<const double> xy)
{
    // For {1, 2, NaN, 4} the scan stops at k = 2 and returns point 1. An odd value at the end is
    // not looked at.
    for (size_t k = 0; k + 1 < xy.size(); k += 2) {
        if (std::isnan(xy[k]) || std::isnan(xy[k + 1])) {
            return static_cast<int64_t>(k / 2);
        }
    }
    return -1;
}

void MapStrict(const Model& model, std::span<double> xy)
{
    MapRefusingNoImage(xy, [&](std::span<double> points) { model.Map(points); });
}

void MapInverseStrict(const Model& model, std::span<double> xy)
{
    MapRefusingNoImage(xy, [&](std::span<double> points) { model.MapInverse(points); });
}

} // namespace piecewise::kit
