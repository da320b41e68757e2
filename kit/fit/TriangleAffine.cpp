#include "fit/TriangleAffine.h"

#include <cmath>

namespace piecewise::kit {

std::optional<std::array<double, 6>> TriangleAffine(const PointPair& a, const PointPair& b, const PointPair& c)
{
    // Relative to vertex a, so that large map coordinates lose as little as possible.
    double ux = b.source.x - a.source.x, uy = b.source.y - a.source.y;
    double vx = c.source.x - a.source.x, vy = c.source.y - a.source.y;
    // Kahan's difference of products: a sliver that the mesh's exact predicates keep has a
    // determinant of the right sign here, not one rounded to zero.
    const double product = vx * uy;
    double det = std::fma(ux, vy, -product) - std::fma(vx, uy, -product);
    if (det == 0.0 || !std::isfinite(det)) {
        return std::nullopt;
    }
    double dX1 = b.target.x - a.target.x, dX2 = c.target.x - a.target.x;
    double dY1 = b.target.y - a.target.y, dY2 = c.target.y - a.target.y;
    // Solve [ux uy; vx vy] [p q]^T = [d1 d2]^T for each output axis.
    double p = (dX1 * vy - dX2 * uy) / det;
    double q = (ux * dX2 - vx * dX1) / det;
    double r = (dY1 * vy - dY2 * uy) / det;
    double s = (ux * dY2 - vx * dY1) / det;
    std::array<double, 6> coefficients{p, q, a.target.x - p * a.source.x - q * a.source.y,
                                       r, s, a.target.y - r * a.source.x - s * a.source.y};
    // A sliver's determinant can be so small that the quotients overflow: no piece can use that.
    for (double value : coefficients) {
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
    }
    return coefficients;
}

} // namespace piecewise::kit
