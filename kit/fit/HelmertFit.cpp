/*
 * Finds the similarity in two passes: the first takes the means of both lists, the second sums
 * products of centred coordinates, from which turn and scale follow, and then the shift.
 */
#include "fit/HelmertFit.h"

#include <cmath>

namespace piecewise::kit {

std::optional<std::array<double, 6>> FitHelmert(const std::vector<Point>& from, const std::vector<Point>& to)
{
    if (from.empty() || from.size() != to.size()) {
        return std::nullopt;
    }
    double n = static_cast<double>(from.size());
    double mx = 0, my = 0, mX = 0, mY = 0;
    for (size_t i = 0; i < from.size(); ++i) {
        mx += from[i].x;
        my += from[i].y;
        mX += to[i].x;
        mY += to[i].y;
    }
    mx /= n;
    my /= n;
    mX /= n;
    mY /= n;
    // On centred coordinates the normal equations separate: a and b in closed form.
    double spread = 0, along = 0, across = 0;
    for (size_t i = 0; i < from.size(); ++i) {
        double x = from[i].x - mx, y = from[i].y - my;
        double X = to[i].x - mX, Y = to[i].y - mY;
        spread += x * x + y * y;
        along += x * X + y * Y;
        across += x * Y - y * X;
    }
    // A single point has spread 0 and gets no fit. The negated test refuses NaN too.
    if (!(spread > 0) || !std::isfinite(spread)) {
        return std::nullopt;
    }
    double a = along / spread, b = across / spread;
    // The shift takes mean to mean. For (0,0), (2,0) to (5,5), (5,9): spread 2, along 0, across 4,
    // so a = 0, b = 2 and both shifts are 5.
    return std::array<double, 6>{a, -b, mX - a * mx + b * my, b, a, mY - b * mx - a * my};
}

} // namespace piecewise::kit
