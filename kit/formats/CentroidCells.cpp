/*
 * Checks that pieces lying beyond a triangulation agree with the rule that a point outside takes
 * the affine of the triangle with the nearest centroid. Each piece is first matched to the
 * triangles that carry its affine. It then passes either as a thin band along a side of one of
 * them, or as a convex ring inside the cell of one of their centroids. The first piece that does
 * neither ends the check with an Error that names it.
 */
#include "formats/CentroidCells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "fit/DelaunayMesh.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

using mesh::Delaunay;
using mesh::Kernel;

// How much nearer than the cell's own centroid another may be at a corner of the cell, relative
// to the coordinates' size: corners of a cell lie on the bisectors between centroids, up to the
// rounding of their computation.
constexpr double kCellTolerance = 1e-9;

// The projection of p is clamped to the segment, so beyond an end the distance is to that end:
// from (5, 4) to the segment (0, 0) to (2, 0) it is 5. A segment of no length counts as the point
// a.
double DistanceToSegment(Point p, Point a, Point b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    double s = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + s * dx), p.y - (a.y + s * dy));
}

bool Same(Point a, Point b)
{
    return a.x == b.x && a.y == b.y;
}

// A convex ring, turning one way throughout; corners in a straight line are allowed.
bool IsConvex(const std::vector<Point>& ring)
{
    if (ring.size() < 3) {
        return false;
    }
    int sign = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        const Point& c = ring[(i + 2) % ring.size()];
        double turn = TwiceSignedArea(a, b, c);
        // Dividing the turn by both edge lengths would give the sine of the angle, so the test
        // does not depend on the ring's size. A repeated corner makes both sides 0 and is passed
        // over.
        double scale = std::hypot(b.x - a.x, b.y - a.y) * std::hypot(c.x - b.x, c.y - b.y);
        if (std::fabs(turn) <= kCellTolerance * scale) {
            continue;
        }
        int here = turn > 0 ? 1 : -1;
        if (sign != 0 && here != sign) {
            return false;
        }
        sign = here;
    }
    // A ring that never turned is a straight line without area, and does not count as convex.
    return sign != 0;
}

Point CentroidOf(const std::array<Point, 3>& c)
{
    return {(c[0].x + c[1].x + c[2].x) / 3, (c[0].y + c[1].y + c[2].y) / 3};
}

} // namespace

// The ring must have both ends of one side among its corners, equal to the last bit, and all its
// corners within `reach` of that same side. Corners near different sides do not add up to a match.
bool IsAlongSide(const std::vector<Point>& ring, const std::array<Point, 3>& triangle, double reach)
{
    for (int32_t k = 0; k < 3; ++k) {
        const Point& a = triangle[k];
        const Point& b = triangle[(k + 1) % 3];
        bool hasA = std::any_of(ring.begin(), ring.end(), [&](Point p) { return Same(p, a); });
        bool hasB = std::any_of(ring.begin(), ring.end(), [&](Point p) { return Same(p, b); });
        if (hasA && hasB &&
            std::all_of(ring.begin(), ring.end(), [&](Point p) { return DistanceToSegment(p, a, b) <= reach; })) {
            return true;
        }
    }
    return false;
}

// This comes to 2e-5 of the diagonal of the triangles' box: 0.02 for a diagonal of 1000.
double SideBandReach(const Extent& triangles)
{
    return 2.0 * 10.0 * 1e-6 * std::hypot(triangles.maxX - triangles.minX, triangles.maxY - triangles.minY);
}

void CheckCentroidCells(const std::vector<CellTriangle>& triangles, const std::vector<CellPiece>& pieces, double reach)
{
    if (pieces.empty()) {
        return;
    }
    // Kept in the order of `triangles`, so that a carrier's index also finds its centroid.
    std::vector<Point> centroids;
    std::vector<Kernel::Point_2> sites;
    for (const CellTriangle& t : triangles) {
        centroids.push_back(CentroidOf(t.corners));
        sites.emplace_back(centroids.back().x, centroids.back().y);
    }
    Delaunay nearest(sites.begin(), sites.end());

    for (const CellPiece& piece : pieces) {
        std::vector<int32_t> carriers; // the triangles whose affine the piece carries
        for (size_t t = 0; t < triangles.size(); ++t) {
            // The coefficients must match exactly. Several triangles may share one affine, and
            // then any of them can account for the piece.
            if (triangles[t].affine == piece.affine) {
                carriers.push_back(static_cast<int32_t>(t));
            }
        }
        std::string name = "piece " + std::to_string(piece.piece);
        if (carriers.empty()) {
            throw Error(name + " follows pieces beyond the triangles but carries the affine of none of the triangles: "
                               "a triangulation file maps a point outside its triangles with the affine of the "
                               "triangle whose centroid is nearest");
        }
        bool alongSide = std::any_of(carriers.begin(), carriers.end(),
                                     [&](int32_t t) { return IsAlongSide(piece.ring, triangles[t].corners, reach); });
        // A band along a side is accepted as it is; the tests for convexity and nearest centroid
        // do not apply to it.
        if (alongSide) {
            continue;
        }
        std::string carrier = "piece " + std::to_string(triangles[carriers.front()].piece);
        if (!IsConvex(piece.ring)) {
            throw Error(name + " carries the affine of " + carrier +
                        " beyond the triangles over a ring that is not convex: a triangulation file's "
                        "nearest_centroid maps each point with the triangle whose centroid is nearest, over convex "
                        "cells");
        }
        // A convex ring whose corners are all nearest one centroid lies wholly in that centroid's
        // cell, which is convex too.
        std::vector<double> nearestDistance;
        for (const Point& p : piece.ring) {
            Kernel::Point_2 q(p.x, p.y);
            // There is at least one centroid here, because a piece without carriers has already
            // been refused.
            Point c = centroids[0];
            if (nearest.dimension() >= 0) {
                auto v = nearest.nearest_vertex(q);
                c = {v->point().x(), v->point().y()};
            }
            nearestDistance.push_back(std::hypot(p.x - c.x, p.y - c.y));
        }
        // One and the same carrier has to be nearest at every corner. Corners split between two
        // carriers do not pass, even though both have the piece's affine.
        bool inCell = std::any_of(carriers.begin(), carriers.end(), [&](int32_t t) {
            for (size_t k = 0; k < piece.ring.size(); ++k) {
                const Point& p = piece.ring[k];
                double own = std::hypot(p.x - centroids[t].x, p.y - centroids[t].y);
                // The slack grows with the coordinates: at the corner (5000, 0), with its nearest
                // centroid no farther off than 5000, it is 5e-6. The floor of 1 keeps it from
                // vanishing near the origin.
                double scale = std::max({1.0, std::fabs(p.x), std::fabs(p.y), nearestDistance[k]});
                if (!(own <= nearestDistance[k] + kCellTolerance * scale)) {
                    return false;
                }
            }
            return true;
        });
        if (!inCell) {
            throw Error(name + " carries the affine of " + carrier +
                        " beyond the triangles, but not only where that triangle's centroid is the nearest: a "
                        "triangulation file's nearest_centroid would map some of its points with another "
                        "triangle's affine");
        }
    }
}

} // namespace piecewise::kit
