#pragma once

#include <cmath>
#include <cstdint>

#include "hostkit/jmos.h"

namespace piecewise {

// The vertices of a triangle outline and its orientation (twice its signed area); false for any
// other outline, and for one with a vertex that is not finite or no area.
inline bool TriangleOf(const Jmos_PolygonRecord* outline, double (&v)[6], double& turn)
{
    if (outline == nullptr || outline->count != 3 || outline->items == nullptr || outline->vertices == nullptr) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        const int32_t index = outline->items[k];
        if (index < 0 || index >= outline->vertexCount) {
            return false;
        }
        v[2 * k] = outline->vertices[2 * index];
        v[2 * k + 1] = outline->vertices[2 * index + 1];
        if (!std::isfinite(v[2 * k]) || !std::isfinite(v[2 * k + 1])) {
            return false;
        }
    }
    turn = (v[2] - v[0]) * (v[5] - v[1]) - (v[3] - v[1]) * (v[4] - v[0]);
    return turn != 0.0 && std::isfinite(turn);
}

} // namespace piecewise
