/*
 * Fills the space between a triangulated hull and a rectangle around it with triangles that each
 * carry their own affine. The rectangle's points go through piece 0 first, so each corner of the
 * later mesh has both a source and an image. Hull vertices and ring points are then triangulated
 * together with the hull edges as constraints, and a flood from the ring marks the faces outside
 * the hull. The integer stored at a vertex leads back to its point pair; the one stored at a face
 * records whether the flood reached it.
 */
#include "fit/OutsideSkirt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include "fit/DelaunayMesh.h"
#include "fit/TriangleAffine.h"
#include "host/HostReport.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

using Kernel = mesh::Kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
using FaceInfo = CGAL::Triangulation_face_base_with_info_2<int32_t, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfo>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Constrained = CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure, CGAL::Exact_predicates_tag>;

// Ring points per side of the box for a polynomial piece 0: enough that the skirt follows it
// closely along the ring, few enough that the skirt stays small. An affine piece 0 is linear
// along each side: the corners alone meet it exactly.
constexpr int kRingStepsPerSide = 8;

// The ring's points counter-clockwise from the lower left corner.
std::vector<Point> RingPoints(double minX, double minY, double maxX, double maxY, int steps)
{
    const Point corners[4] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    std::vector<Point> ring;
    for (int side = 0; side < 4; ++side) {
        Point a = corners[side], b = corners[(side + 1) % 4];
        // Each side gives its first corner but not its last, which the next side gives. With 8
        // steps, k = 2 lies a quarter of the way along and the ring has 32 points; with 1 step it
        // is the four corners.
        for (int k = 0; k < steps; ++k) {
            double f = static_cast<double>(k) / steps;
            ring.push_back({a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)});
        }
    }
    return ring;
}

} // namespace

std::vector<Point> ThroughPieceZero(const jxfr_XForm* pieceZero, const std::vector<Point>& points)
{
    jxfr_XForm* pieces[1] = {const_cast<jxfr_XForm*>(pieceZero)};
    // One null entry serves as both the source and the destination region list: piece 0 is the
    // only piece here and is given no region.
    Jmos_Region* regions[1] = {nullptr};
    PiecewiseXForm single(1, pieces, regions, regions);
    // A count other than 1 is taken as a failed construction, so it is checked before anything is
    // transformed.
    if (single.PieceCount() != 1) {
        throw Error("cannot map through piece 0: out of memory");
    }
    // Coordinates lie interleaved and are overwritten in place: point k is at 2k and 2k + 1 before
    // and after the transform.
    std::vector<double> xy;
    for (const Point& p : points) {
        xy.insert(xy.end(), {p.x, p.y});
    }
    Jerr_ErrorReport* report = nullptr;
    single.Transform(static_cast<int32_t>(points.size()), xy.data(), nullptr, &report);
    ThrowIfReport(report, "cannot map through piece 0");
    std::vector<Point> images;
    for (size_t k = 0; k < points.size(); ++k) {
        images.push_back({xy[2 * k], xy[2 * k + 1]});
    }
    return images;
}

Skirt SkirtPieces(const std::vector<PointPair>& vertices, const std::vector<Triangle>& triangles,
                  const jxfr_XForm* pieceZero, bool mostlyTurned, double margin)
{
    // Only vertices that a triangle uses widen the box. Without triangles the limits stay
    // infinite, but the hull is then empty too and SkirtAlongHull returns before it reads them.
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const Triangle& t : triangles) {
        for (int32_t v : t) {
            minX = std::min(minX, vertices[v].source.x);
            maxX = std::max(maxX, vertices[v].source.x);
            minY = std::min(minY, vertices[v].source.y);
            maxY = std::max(maxY, vertices[v].source.y);
        }
    }
    Extent box;
    box.Add({minX, minY});
    box.Add({maxX, maxY});
    return SkirtAlongHull(vertices, HullEdges(vertices, triangles), box, pieceZero, mostlyTurned, margin);
}

Skirt SkirtAlongHull(const std::vector<PointPair>& vertices, const std::vector<HullEdge>& hull, const Extent& box,
                     const jxfr_XForm* pieceZero, bool mostlyTurned, double margin)
{
    Skirt skirt;
    if (hull.empty()) {
        return skirt;
    }
    const double minX = box.minX, minY = box.minY, maxX = box.maxX, maxY = box.maxY;
    // A box of 30 by 40 without a margin gets a reach of 50 on every side.
    double reach = margin > 0 ? margin : std::hypot(maxX - minX, maxY - minY);
    bool affineZero = jxfr_XFormStepCount(pieceZero) == 1 && jxfr_XFormStepKind(pieceZero, 0) == JXFR_STEP_AFFINE;
    std::vector<Point> ring =
        RingPoints(minX - reach, minY - reach, maxX + reach, maxY + reach, affineZero ? 1 : kRingStepsPerSide);
    std::vector<Point> ringImages = ThroughPieceZero(pieceZero, ring);

    // Hull vertices carry their index, ring points -1 - their place on the ring.
    Constrained mesh;
    // A vertex usually ends two hull edges; the map has it inserted once and keeps the handle that
    // its constraints need.
    std::map<int32_t, Constrained::Vertex_handle> placed;
    for (const HullEdge& e : hull) {
        for (int32_t v : {e.a, e.b}) {
            if (placed.count(v) == 0) {
                Constrained::Vertex_handle h = mesh.insert(Kernel::Point_2(vertices[v].source.x, vertices[v].source.y));
                h->info() = v;
                placed[v] = h;
            }
        }
    }
    for (size_t k = 0; k < ring.size(); ++k) {
        mesh.insert(Kernel::Point_2(ring[k].x, ring[k].y))->info() = -1 - static_cast<int32_t>(k);
    }
    // Constraints force each hull edge into the mesh even where the Delaunay rule would choose
    // another diagonal. Without them faces could straddle the hull and the flood would leak
    // inside.
    for (const HullEdge& e : hull) {
        mesh.insert_constraint(placed[e.a], placed[e.b]);
    }

    // The skirt is what the ring reaches without crossing the hull.
    std::vector<Constrained::Face_handle> open;
    // The flood reads 0 as not reached and 1 as skirt. This must follow the last insertion,
    // because insertions create new faces.
    for (auto f = mesh.finite_faces_begin(); f != mesh.finite_faces_end(); ++f) {
        f->info() = 0;
    }
    // Any face with a ring corner starts the flood; the test for 0 keeps a face with two such
    // corners from being queued twice.
    for (auto f = mesh.finite_faces_begin(); f != mesh.finite_faces_end(); ++f) {
        for (int i = 0; i < 3; ++i) {
            if (f->vertex(i)->info() < 0 && f->info() == 0) {
                f->info() = 1;
                open.push_back(f);
            }
        }
    }
    while (!open.empty()) {
        Constrained::Face_handle f = open.back();
        open.pop_back();
        // Edge i lies opposite vertex i, so neighbor(i) and is_constrained(i) speak of the same
        // edge. A hole closed off by hull edges is never reached and gets no skirt, while a bay
        // open to the ring does.
        for (int i = 0; i < 3; ++i) {
            Constrained::Face_handle n = f->neighbor(i);
            if (!mesh.is_infinite(n) && !f->is_constrained(i) && n->info() == 0) {
                n->info() = 1;
                open.push_back(n);
            }
        }
    }

    for (auto f = mesh.finite_faces_begin(); f != mesh.finite_faces_end(); ++f) {
        if (f->info() != 1) {
            continue;
        }
        PointPair corner[3];
        for (int i = 0; i < 3; ++i) {
            int32_t v = f->vertex(i)->info();
            // Undoes the numbering of the ring: -6 stands for ring[5].
            corner[i] = v >= 0 ? vertices[v] : PointPair{ring[-1 - v], ringImages[-1 - v]};
        }
        std::optional<std::array<double, 6>> affine = TriangleAffine(corner[0], corner[1], corner[2]);
        if (!affine || !std::all_of(affine->begin(), affine->end(), [](double c) { return std::isfinite(c); })) {
            continue;
        }
        // The product is positive when source and image turn the same way. Source (0,0), (1,0),
        // (0,1) with image (0,0), (1,0), (0,-1) gives a negative one: folded if mostlyTurned is
        // false, normal if it is true. An image without area is not counted, and folded pieces are
        // still added.
        double sign = TwiceSignedArea(corner[0].source, corner[1].source, corner[2].source) *
                      TwiceSignedArea(corner[0].target, corner[1].target, corner[2].target);
        if (sign != 0 && (sign > 0) == mostlyTurned) {
            ++skirt.folded;
        }
        // The image is taken from the targets, not computed through the affine, so neighbours
        // agree on a shared corner to the last bit.
        skirt.pieces.push_back({{corner[0].source, corner[1].source, corner[2].source},
                                *affine,
                                {corner[0].target, corner[1].target, corner[2].target}});
    }
    return skirt;
}

} // namespace piecewise::kit
