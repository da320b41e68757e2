#include "check/TriangleLeaveOneOut.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "fit/DelaunayMesh.h"
#include "fit/FitChoices.h"
#include "fit/ModelBuilder.h"
#include "fit/OutsideSkirt.h"
#include "fit/PolynomialFit.h"
#include "fit/TriangleAffine.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

namespace {

using mesh::Delaunay;
using mesh::Kernel;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// At most this many refits at once: each holds a whole model.
constexpr size_t kThreads = 8;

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

bool Holds(const ExtraPiece& piece, Point p)
{
    const Point& a = piece.ring[0];
    const Point& b = piece.ring[1];
    const Point& c = piece.ring[2];
    double ab = TwiceSignedArea(a, b, p), bc = TwiceSignedArea(b, c, p), ca = TwiceSignedArea(c, a, p);
    return (ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0);
}

// A hull point through what the others' fit has outside their hull, made from the others alone:
// piece 0 fitted without it and, for the skirt, the skirt along their hull (their triangulation
// is this one with the point removed). Nothing for the outside kinds left to a refit.
std::optional<Point> ThroughOthersOutside(Delaunay& triangulation, size_t left, const std::vector<PointPair>& pairs,
                                          const FitOptions& options)
{
    const OutsideOptions outside = OutsideOptionsOf(options);
    const Point p = pairs[left].source;
    if (outside.kind == OutsideKind::None) {
        return Point{kNaN, kNaN};
    }
    if (outside.kind != OutsideKind::Default && outside.kind != OutsideKind::Skirt) {
        return std::nullopt;
    }
    std::vector<PointPair> others;
    others.reserve(pairs.size() - 1);
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (k != left) {
            others.push_back(pairs[k]);
        }
    }
    const DefaultKind kind = options.kind.value_or(DefaultKind::Affine);
    if (outside.kind == OutsideKind::Default) {
        if (kind == DefaultKind::Identity) {
            return p;
        }
        std::vector<Point> from, to;
        for (const PointPair& o : others) {
            from.push_back(o.source);
            to.push_back(o.target);
        }
        std::optional<Polynomial> pieceZero = FitPolynomial(kind == DefaultKind::Poly3   ? 3
                                                            : kind == DefaultKind::Poly2 ? 2
                                                                                         : 1,
                                                            from, to);
        if (!pieceZero) {
            return std::nullopt;
        }
        return EvaluatePolynomial(*pieceZero, p);
    }
    // The others' triangulation is this one without the point: removed, read, and put back (the
    // same triangulation again, the Delaunay one being unique).
    Delaunay::Vertex_handle gone = triangulation.nearest_vertex(Kernel::Point_2(p.x, p.y));
    if (gone == nullptr || gone->info() != static_cast<int32_t>(left)) {
        return std::nullopt;
    }
    triangulation.remove(gone);
    struct PutBack {
        Delaunay& triangulation;
        Point p;
        int32_t index;
        ~PutBack() { triangulation.insert(Kernel::Point_2(p.x, p.y))->info() = index; }
    } putBack{triangulation, p, static_cast<int32_t>(left)};
    if (triangulation.dimension() < 2) {
        return std::nullopt;
    }
    std::vector<Triangle> triangles;
    for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face) {
        triangles.push_back({face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()});
    }
    Residuals residuals;
    XFormHandle pieceZero(FitDefaultXForm(others, kind, residuals));
    Skirt skirt = SkirtPieces(pairs, triangles, pieceZero.get(), false, outside.margin);
    for (const ExtraPiece& piece : skirt.pieces) {
        if (piece.ring.size() == 3 && Holds(piece, p)) {
            return Apply(piece.affine, p);
        }
    }
    return std::nullopt;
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
            continue;
        }
        std::optional<Point> mapped = ThroughRetriangulatedStar(triangulation, vertex, pairs);
        if (mapped) {
            result.mapped[i] = *mapped;
        } else {
            refits.push_back(i); // a star whose triangles have no area: the fit leaves them to piece 0
        }
    }
    // Taken out of the triangulation in turn, after the loop over its vertices.
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!result.onHull[i]) {
            continue;
        }
        std::optional<Point> mapped;
        try {
            mapped = ThroughOthersOutside(triangulation, i, pairs, options);
        } catch (const Error&) {
            // the refit says why
        }
        if (mapped) {
            result.mapped[i] = *mapped;
        } else {
            refits.push_back(i);
        }
    }
    // What a point beyond the others' hull gets depends on the whole outside (the margin, piece
    // 0, the skirt along the hull): a refit gives it exactly. Hull points are few, and their
    // refits share out among threads, each writing its own points' results.
    std::sort(refits.begin(), refits.end());
    std::vector<std::string> errors(refits.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t k = next++; k < refits.size(); k = next++) {
            try {
                result.mapped[refits[k]] = Refit(pairs, refits[k], options);
            } catch (const Error& e) {
                errors[k] = e.what();
            } catch (const std::exception& e) {
                errors[k] = e.what();
            }
        }
    };
    size_t threads = std::min<size_t>({refits.size(), std::max(1u, std::thread::hardware_concurrency()), kThreads});
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads do the same work
        }
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (size_t k = 0; k < refits.size(); ++k) {
        if (!errors[k].empty()) {
            result.failures.emplace_back(refits[k], errors[k]);
        }
    }
    return result;
}

} // namespace piecewise::kit
