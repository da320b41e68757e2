// Control points and helpers shared by the kit's tests.
#ifndef PWTEST_KITCASES_H
#define PWTEST_KITCASES_H

#include <functional>
#include <string>
#include <vector>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/Geometry.h"

namespace kittest {

// A 10 x 10 square onto a 20 x 20 one turned upside down (as image rows onto a north-up map),
// with two points inside, so that the fit has triangles and an exact affine default piece.
inline std::vector<piecewise::kit::PointPair> SquarePoints()
{
    return {{{0, 0}, {100, 200}},   {{10, 0}, {120, 200}}, {{0, 10}, {100, 180}},
            {{10, 10}, {120, 180}}, {{5, 5}, {110, 190}},  {{2, 7}, {104, 186}}};
}

// What the action throws as an Error, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const piecewise::kit::Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace kittest

#endif
