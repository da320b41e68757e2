/*
 * Finds the convex hull of points and measures how much of an image a hull covers. ConvexHull
 * returns indices but HullShareOfImage takes coordinates in ring order, so the corners must be
 * looked up in between. The share is the area left after cutting the ring by the image's four
 * sides in turn.
 */
#include "check/HullShare.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace piecewise::kit {

namespace {

double Cross(Point o, Point a, Point b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double Area(const std::vector<Point>& ring)
{
    double twice = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5 * twice;
}

// The part of a ring on the inner side of the line a x + b y <= c.
std::vector<Point> ClipHalfPlane(const std::vector<Point>& ring, double a, double b, double c)
{
    std::vector<Point> out;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point& p = ring[i];
        const Point& q = ring[(i + 1) % ring.size()];
        double sp = a * p.x + b * p.y - c, sq = a * q.x + b * q.y - c;
        if (sp <= 0) {
            out.push_back(p);
        }
        // Strict signs avoid adding a corner on the line twice, since sp <= 0 already kept it.
        // With sp = -2 and sq = 6, t is 0.25, a quarter of the way from p to q.
        if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0)) {
            double t = sp / (sp - sq);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

} // namespace

std::vector<int32_t> ConvexHull(const std::vector<Point>& points)
{
    std::vector<int32_t> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return points[a].x < points[b].x || (points[a].x == points[b].x && points[a].y < points[b].y);
    });
    if (order.size() < 3) {
        return order;
    }
    // Andrew's monotone chain: the lower then the upper side.
    std::vector<int32_t> hull(2 * order.size());
    size_t k = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // Popping on zero too drops repeated and collinear points, so three or more points on one
        // line leave two indices.
        while (k >= 2 && Cross(points[hull[k - 2]], points[hull[k - 1]], points[order[i]]) <= 0) {
            --k;
        }
        hull[k++] = order[i];
    }
    // The bound lower keeps these pops from removing the finished lower side, whose last point
    // starts the upper.
    for (size_t i = order.size() - 1, lower = k + 1; i > 0; --i) {
        while (k >= lower && Cross(points[hull[k - 2]], points[hull[k - 1]], points[order[i - 1]]) <= 0) {
            --k;
        }
        hull[k++] = order[i - 1];
    }
    // The upper side ends by pushing order[0] again, so the last entry is dropped.
    hull.resize(k - 1);
    return hull;
}

double HullShareOfImage(const std::vector<Point>& hull, Size image)
{
    const double w = image.columns, h = image.rows;
    if (!(w > 0 && h > 0) || hull.size() < 3) {
        return 0.0;
    }
    std::vector<Point> ring = ClipHalfPlane(hull, -1, 0, 0);
    ring = ClipHalfPlane(ring, 1, 0, w);
    ring = ClipHalfPlane(ring, 0, -1, 0);
    ring = ClipHalfPlane(ring, 0, 1, h);
    if (ring.size() < 3) {
        return 0.0;
    }
    // fabs allows a ring of either direction, and the clamp absorbs rounding past 1.
    return std::clamp(std::fabs(Area(ring)) / (w * h), 0.0, 1.0);
}

} // namespace piecewise::kit
