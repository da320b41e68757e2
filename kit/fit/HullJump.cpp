#include "fit/HullJump.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/OutsidePieces.h"
#include "model/HullTolerantMapping.h"

namespace piecewise::kit {

namespace {

// Points along each hull edge, its ends included: a seam of an affine piece 0 is largest at
// the ends, one of a polynomial may be anywhere between.
constexpr int kStepsAlongEdge = 8;

} // namespace

double LargestHullJump(const PiecewiseXForm& model, const std::vector<PointPair>& vertices,
                       const std::vector<Triangle>& triangles, const std::vector<std::array<double, 6>>& affines)
{
    std::vector<HullEdge> hull = HullEdges(vertices, triangles);
    if (hull.empty()) {
        return 0.0;
    }
    HullTolerantMapping mapping(model, "cannot measure the seam at the hull");
    // Just beyond the hull tolerance, so that the piece outside is the one that maps the point,
    // and near enough that the triangle's own affine hardly moves over the step.
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const Triangle& t : triangles) {
        for (int32_t v : t) {
            minX = std::min(minX, vertices[v].source.x);
            maxX = std::max(maxX, vertices[v].source.x);
            minY = std::min(minY, vertices[v].source.y);
            maxY = std::max(maxY, vertices[v].source.y);
        }
    }
    double step = std::max(4 * mapping.Reach(), 1e-9 * std::hypot(maxX - minX, maxY - minY));
    // The gap between the piece outside and the triangle's affine grows linearly with the step
    // for affine pieces: two steps give it at the hull itself.
    std::vector<double> xy;
    std::vector<Point> inside;
    for (const HullEdge& e : hull) {
        Point a = vertices[e.a].source, b = vertices[e.b].source;
        const std::array<double, 6>& c = affines[e.triangle];
        for (int k = 0; k <= kStepsAlongEdge; ++k) {
            double f = static_cast<double>(k) / kStepsAlongEdge;
            for (double out : {step, 2 * step}) {
                Point p{a.x + f * (b.x - a.x) + out * e.normalX, a.y + f * (b.y - a.y) + out * e.normalY};
                xy.insert(xy.end(), {p.x, p.y});
                inside.push_back({c[0] * p.x + c[1] * p.y + c[2], c[3] * p.x + c[4] * p.y + c[5]});
            }
        }
    }
    mapping.Map(static_cast<int32_t>(inside.size()), xy.data());
    double largest = 0.0;
    for (size_t k = 0; k < inside.size(); k += 2) {
        double gapX = 2 * (xy[2 * k] - inside[k].x) - (xy[2 * k + 2] - inside[k + 1].x);
        double gapY = 2 * (xy[2 * k + 1] - inside[k].y) - (xy[2 * k + 3] - inside[k + 1].y);
        double d = std::hypot(gapX, gapY);
        if (std::isnan(d)) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        largest = std::max(largest, d);
    }
    return largest;
}

} // namespace piecewise::kit
