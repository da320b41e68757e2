#include "check/TriangleLeaveOneOut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "fit/DelaunayMesh.h"
#include "fit/TriangleAffine.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

namespace {

using mesh::Delaunay;
using mesh::Kernel;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Point Apply(const std::array<double, 6>& c, Point p)
{
    return {c[0] * p.x + c[1] * p.y + c[2], c[3] * p.x + c[4] * p.y + c[5]};
}

// The fit of every point but `left`, at its source; throws what Fit throws.
Point Refit(const std::vector<PointPair>& pairs, size_t left, const FitOptions& options)
{
    std::vector<PointPair> others;
    others.reserve(pairs.size() - 1);
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (k != left) {
            others.push_back(pairs[k]);
        }
    }
    FitResult fitted = Fit(others, options);
    double xy[2] = {pairs[left].source.x, pairs[left].source.y};
    fitted.model.Map(xy);
    return {xy[0], xy[1]};
}

// The point through the triangle of the Delaunay triangulation of its neighbours that holds it:
// within the star those are the triangles that fill the hole it leaves.
std::optional<Point> ThroughRetriangulatedStar(const Delaunay& triangulation, Delaunay::Vertex_handle vertex,
                                               const std::vector<PointPair>& pairs)
{
    std::vector<std::pair<Kernel::Point_2, int32_t>> link;
    Delaunay::Vertex_circulator around = triangulation.incident_vertices(vertex), first = around;
    do {
        link.emplace_back(around->point(), around->info());
    } while (++around != first);
    Delaunay hole(link.begin(), link.end());
    Delaunay::Face_handle face = hole.locate(vertex->point());
    if (face == nullptr || hole.is_infinite(face)) {
        return std::nullopt;
    }
    std::optional<std::array<double, 6>> affine =
        TriangleAffine(pairs[face->vertex(0)->info()], pairs[face->vertex(1)->info()], pairs[face->vertex(2)->info()]);
    if (!affine) {
        return std::nullopt;
    }
    return Apply(*affine, pairs[vertex->info()].source);
}

bool OnHull(const Delaunay& triangulation, Delaunay::Vertex_handle vertex)
{
    Delaunay::Vertex_circulator around = triangulation.incident_vertices(vertex), first = around;
    do {
        if (triangulation.is_infinite(around)) {
            return true;
        }
    } while (++around != first);
    return false;
}

} // namespace

LeaveOneOut TriangleLeaveOneOut(const std::vector<PointPair>& pairs, const FitOptions& options)
{
    std::vector<std::pair<Kernel::Point_2, int32_t>> input;
    input.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        input.emplace_back(Kernel::Point_2(pairs[i].source.x, pairs[i].source.y), static_cast<int32_t>(i));
    }
    Delaunay triangulation(input.begin(), input.end());
    LeaveOneOut result;
    result.mapped.assign(pairs.size(), Point{kNaN, kNaN});
    result.onHull.assign(pairs.size(), false);
    if (triangulation.dimension() < 2) {
        return result;
    }
    for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face) {
        Triangle t{face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        result.triangles.push_back(t);
    }
    std::sort(result.triangles.begin(), result.triangles.end());
    std::vector<size_t> refits;
    for (auto vertex = triangulation.finite_vertices_begin(); vertex != triangulation.finite_vertices_end(); ++vertex) {
        size_t i = static_cast<size_t>(vertex->info());
        if (OnHull(triangulation, vertex)) {
            result.onHull[i] = true;
            refits.push_back(i);
            continue;
        }
        std::optional<Point> mapped = ThroughRetriangulatedStar(triangulation, vertex, pairs);
        if (mapped) {
            result.mapped[i] = *mapped;
        } else {
            refits.push_back(i); // a star whose triangles have no area: the fit leaves them to piece 0
        }
    }
    // What a point beyond the others' hull gets depends on the whole outside (the margin, piece
    // 0, the skirt along the hull): a refit gives it exactly. Hull points are few.
    std::sort(refits.begin(), refits.end());
    for (size_t i : refits) {
        try {
            result.mapped[i] = Refit(pairs, i, options);
        } catch (const Error& e) {
            result.failures.emplace_back(i, e.what());
        }
    }
    return result;
}

} // namespace piecewise::kit
