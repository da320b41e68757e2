#include "fit/OutsidePieces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <CGAL/convex_hull_2.h>

#include "fit/DelaunayMesh.h"
#include "host/HostHandles.h"
#include "host/HostReport.h"
#include "model/ModelCopy.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

using mesh::Delaunay;
using mesh::Kernel;

// The title that marks piece 0 of a nearest-side model.

// How much a corner direction may stretch at a sharp turn of the hull.
constexpr double kLongestCornerReach = 10.0;
// The band that nearest-centroid puts along the hull first, as a share of the diagonal: a point
// that rounds to just outside the hull keeps its triangle's affine, so that it maps back.
constexpr double kHullBand = 1e-6;

struct Vec {
    double x = 0, y = 0;
};
Vec Minus(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y};
}
Point Along(Point p, Vec d, double s)
{
    return {p.x + s * d.x, p.y + s * d.y};
}
double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y;
}
// Positive when b lies counterclockwise of a and zero when the two are parallel. InsideConvex
// relies on the sign, AddSidePieces on the zero.
double Cross(Vec a, Vec b)
{
    return a.x * b.y - a.y * b.x;
}

// Keeps the order and number of the points, so image[i] belongs to ring[i]; AddSidePieces depends
// on this when it overwrites the first two.
std::vector<Point> ImageOf(const std::vector<Point>& ring, const std::array<double, 6>& c)
{
    std::vector<Point> image;
    for (const Point& p : ring) {
        image.push_back({c[0] * p.x + c[1] * p.y + c[2], c[3] * p.x + c[4] * p.y + c[5]});
    }
    return image;
}

// The direction a corner of the hull moves out along: at a corner of two hull edges it lies on
// their bisector, at unit distance from both edge lines, so that neighbouring pieces share it.
std::map<int32_t, Vec> CornerDirections(const std::vector<HullEdge>& edges)
{
    std::map<int32_t, std::vector<Vec>> normals;
    for (const HullEdge& e : edges) {
        normals[e.a].push_back({e.normalX, e.normalY});
        normals[e.b].push_back({e.normalX, e.normalY});
    }
    std::map<int32_t, Vec> directions;
    for (const auto& [vertex, list] : normals) {
        if (list.size() != 2) {
            continue; // a vertex where the hull touches itself: each edge keeps its own normal
        }
        Vec sum{list[0].x + list[1].x, list[0].y + list[1].y};
        double length = std::hypot(sum.x, sum.y);
        if (!(length > 0)) {
            continue;
        }
        Vec unit{sum.x / length, sum.y / length};
        double reach = std::min(1.0 / std::max(Dot(unit, list[0]), 1e-300), kLongestCornerReach);
        directions[vertex] = {unit.x * reach, unit.y * reach};
    }
    return directions;
}

// The pieces beyond each hull edge, out to `margin` (a thin band): a quadrilateral between the edge and the
// corner directions of its ends, or a triangle where the two directions meet before the margin.
void AddSidePieces(const std::vector<PointPair>& vertices, const std::vector<HullEdge>& edges,
                   const std::vector<std::array<double, 6>>& affines, double margin, std::vector<ExtraPiece>& pieces)
{
    std::map<int32_t, Vec> corners = CornerDirections(edges);
    for (const HullEdge& e : edges) {
        Point a = vertices[e.a].source, b = vertices[e.b].source;
        auto at = [&](int32_t v) {
            auto it = corners.find(v);
            return it == corners.end() ? Vec{e.normalX, e.normalY} : it->second;
        };
        Vec da = at(e.a), db = at(e.b);
        ExtraPiece piece;
        piece.affine = affines[e.triangle];
        // a + s da = b + t db: where the two directions meet.
        double denominator = Cross(da, db);
        Vec ab = Minus(b, a);
        double s = denominator != 0 ? Cross(ab, db) / denominator : -1;
        double t = denominator != 0 ? Cross(ab, da) / denominator : -1;
        if (s > 0 && t > 0 && s < margin && t < margin) {
            piece.ring = {a, b, Along(a, da, s)};
        } else {
            piece.ring = {a, b, Along(b, db, margin), Along(a, da, margin)};
        }
        piece.image = ImageOf(piece.ring, piece.affine);
        piece.image[0] = vertices[e.a].target;
        piece.image[1] = vertices[e.b].target;
        pieces.push_back(std::move(piece));
    }
}

// The part of a convex polygon on the side of the line through `on` with outward normal `n`.
std::vector<Point> ClipByHalfPlane(const std::vector<Point>& polygon, Point on, Vec n)
{
    std::vector<Point> out;
    // One walk round the ring keeps the order of its points. The normal need not have unit length,
    // as only signs and a ratio of distances are used.
    for (size_t i = 0; i < polygon.size(); ++i) {
        Point p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        double dp = Dot(Minus(p, on), n), dq = Dot(Minus(q, on), n);
        if (dp <= 0) {
            out.push_back(p);
        }
        // The signs are strict because a corner exactly on the line has already been kept, and a
        // crossing there would add it twice.
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
            // With dp = -1 and dq = 3, s is -1 / -4 = 0.25, a quarter of the way from p to q.
            double s = dp / (dp - dq);
            out.push_back({p.x + s * (q.x - p.x), p.y + s * (q.y - p.y)});
        }
    }
    return out;
}

// Expects the ring counterclockwise, as the CGAL hull delivers it. A point on the boundary counts
// as inside.
bool InsideConvex(const std::vector<Point>& hull, Point p)
{
    for (size_t i = 0; i < hull.size(); ++i) {
        if (Cross(Minus(hull[(i + 1) % hull.size()], hull[i]), Minus(p, hull[i])) < 0) {
            return false;
        }
    }
    return true;
}

// The cells of the triangle centroids (the points nearer one centroid than any other), cut to
// the box of the vertices grown by `margin`. Cells that the triangles cover wholly are left out.
void AddCentroidPieces(const std::vector<PointPair>& vertices, const std::vector<Triangle>& triangles,
                       const std::vector<std::array<double, 6>>& affines, double margin,
                       std::vector<ExtraPiece>& pieces)
{
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    std::vector<Kernel::Point_2> sources;
    // Takes in vertices that no triangle uses too. If such a vertex enlarges the hull, the area
    // comparison below fails and no cell is skipped.
    for (const PointPair& v : vertices) {
        minX = std::min(minX, v.source.x);
        maxX = std::max(maxX, v.source.x);
        minY = std::min(minY, v.source.y);
        maxY = std::max(maxY, v.source.y);
        sources.emplace_back(v.source.x, v.source.y);
    }
    std::vector<Kernel::Point_2> hullPoints;
    CGAL::convex_hull_2(sources.begin(), sources.end(), std::back_inserter(hullPoints));
    std::vector<Point> hull;
    double hullArea = 0.0, coveredArea = 0.0;
    for (const Kernel::Point_2& p : hullPoints) {
        hull.push_back({p.x(), p.y()});
    }
    for (size_t i = 0; i < hull.size(); ++i) {
        hullArea += 0.5 * (hull[i].x * hull[(i + 1) % hull.size()].y - hull[(i + 1) % hull.size()].x * hull[i].y);
    }
    // Each centroid carries its triangle's index, because the triangulation visits its vertices in
    // an order of its own; info() later leads back to the affine.
    std::vector<std::pair<Kernel::Point_2, int32_t>> centroids;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const Point &a = vertices[triangles[t][0]].source, &b = vertices[triangles[t][1]].source,
                    &c = vertices[triangles[t][2]].source;
        coveredArea += 0.5 * std::fabs(TwiceSignedArea(a, b, c));
        centroids.emplace_back(Kernel::Point_2((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3), static_cast<int32_t>(t));
    }
    // Only a triangulation that fills its convex hull lets a cell inside the hull be skipped.
    bool convexCover = std::fabs(hullArea - coveredArea) <= 1e-9 * hullArea;

    Delaunay cells(centroids.begin(), centroids.end());
    const std::vector<Point> box{{minX - margin, minY - margin},
                                 {maxX + margin, minY - margin},
                                 {maxX + margin, maxY + margin},
                                 {minX - margin, maxY + margin}};
    for (auto v = cells.finite_vertices_begin(); v != cells.finite_vertices_end(); ++v) {
        Point c{v->point().x(), v->point().y()};
        std::vector<Point> cell = box;
        // A lone centroid has no neighbours and keeps the whole box as its cell.
        if (cells.dimension() > 0) {
            // The neighbours in a Delaunay triangulation are the ones whose bisectors bound the
            // cell, so no other centroid needs a cut. At the border the ring of neighbours
            // includes the infinite vertex, which has no usable position.
            auto around = cells.incident_vertices(v), first = around;
            do {
                if (!cells.is_infinite(around)) {
                    Point o{around->point().x(), around->point().y()};
                    Point middle{0.5 * (c.x + o.x), 0.5 * (c.y + o.y)};
                    // The normal points towards the neighbour, so the side of c is kept: for
                    // centroids (0, 0) and (2, 0) that is x up to 1.
                    cell = ClipByHalfPlane(cell, middle, Minus(o, c));
                }
            } while (++around != first && !cell.empty());
        }
        if (cell.size() < 3) {
            continue;
        }
        // Both shapes are convex, so testing the corners settles it for the whole cell.
        if (convexCover && std::all_of(cell.begin(), cell.end(), [&](Point p) { return InsideConvex(hull, p); })) {
            continue;
        }
        // A cell is not cut at the hull, so one that straddles it also overlaps triangles.
        pieces.push_back({cell, affines[v->info()], ImageOf(cell, affines[v->info()])});
    }
}

} // namespace

std::vector<HullEdge> HullEdges(const std::vector<PointPair>& vertices, const std::vector<Triangle>& triangles)
{
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> uses; // edge -> (count, triangle)
    for (size_t t = 0; t < triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            int32_t a = triangles[t][k], b = triangles[t][(k + 1) % 3];
            auto& use = uses[{std::min(a, b), std::max(a, b)}];
            ++use.first;
            use.second = static_cast<int32_t>(t);
        }
    }
    std::vector<HullEdge> edges;
    for (const auto& [edge, use] : uses) {
        if (use.first != 1) {
            continue;
        }
        const Triangle& t = triangles[use.second];
        int32_t third = t[0] + t[1] + t[2] - edge.first - edge.second;
        Point a = vertices[edge.first].source, b = vertices[edge.second].source, c = vertices[third].source;
        Vec along = Minus(b, a);
        double length = std::hypot(along.x, along.y);
        if (!(length > 0)) {
            continue;
        }
        Vec normal{along.y / length, -along.x / length};
        if (Dot(normal, Minus(c, a)) > 0) {
            normal = {-normal.x, -normal.y};
        }
        edges.push_back({edge.first, edge.second, use.second, normal.x, normal.y});
    }
    return edges;
}

std::vector<ExtraPiece> HullBandPieces(const std::vector<PointPair>& vertices, const std::vector<HullEdge>& edges,
                                       const std::vector<std::array<double, 6>>& affines, double diagonal)
{
    std::vector<ExtraPiece> pieces;
    AddSidePieces(vertices, edges, affines, kHullBand * diagonal, pieces);
    return pieces;
}

// Matches the exact lower-case spelling. An unknown name gives nullopt, which is not the same as
// "none", a choice in its own right.
std::optional<OutsideKind> OutsideKindOfFallback(const std::string& fallbackStrategy)
{
    if (fallbackStrategy == "none") {
        return OutsideKind::None;
    }
    if (fallbackStrategy == "nearest_side") {
        return OutsideKind::NearestSide;
    }
    if (fallbackStrategy == "nearest_centroid") {
        return OutsideKind::NearestCentroid;
    }
    return std::nullopt;
}

std::vector<ExtraPiece> OutsidePieces(const std::vector<PointPair>& vertices, const std::vector<Triangle>& triangles,
                                      const std::vector<std::array<double, 6>>& affines, const OutsideOptions& options)
{
    std::vector<ExtraPiece> pieces;
    if (triangles.empty() || options.kind != OutsideKind::NearestCentroid) {
        return pieces;
    }
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const Triangle& t : triangles) {
        for (int32_t v : t) {
            minX = std::min(minX, vertices[v].source.x);
            maxX = std::max(maxX, vertices[v].source.x);
            minY = std::min(minY, vertices[v].source.y);
            maxY = std::max(maxY, vertices[v].source.y);
        }
    }
    double diagonal = std::hypot(maxX - minX, maxY - minY);
    double margin = options.margin > 0 ? options.margin : diagonal;
    std::vector<HullEdge> edges = HullEdges(vertices, triangles);
    AddSidePieces(vertices, edges, affines, kHullBand * diagonal, pieces);
    AddCentroidPieces(vertices, triangles, affines, margin, pieces);
    return pieces;
}

} // namespace piecewise::kit
