/*
 * Wraps the CGAL triangulation so that callers get index triples in a fixed order, whatever order
 * the library walks its faces in.
 */
#include "fit/Delaunay.h"

#include <algorithm>
#include <utility>

#include "fit/DelaunayMesh.h"

namespace piecewise::kit {

namespace {
using mesh::Delaunay;
using mesh::Kernel;
} // namespace

std::vector<Triangle> DelaunayTriangles(const std::vector<Point>& points)
{
    std::vector<std::pair<Kernel::Point_2, int32_t>> input;
    input.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // The index travels with the point because CGAL may insert a range in another order than
        // given.
        input.emplace_back(Kernel::Point_2(points[i].x, points[i].y), static_cast<int32_t>(i));
    }
    Delaunay triangulation(input.begin(), input.end());
    std::vector<Triangle> triangles;
    if (triangulation.dimension() < 2) {
        return triangles;
    }
    triangles.reserve(triangulation.number_of_faces());
    for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face) {
        Triangle t{face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()};
        // Rotating keeps the winding: (5, 2, 7) becomes (2, 7, 5), where sorting would give (2, 5,
        // 7) and turn the triangle over.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

} // namespace piecewise::kit
