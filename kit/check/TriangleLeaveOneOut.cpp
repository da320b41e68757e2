#include "check/TriangleLeaveOneOut.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "fit/DelaunayMesh.h"
#include "fit/FitChoices.h"
#include "fit/ModelBuilder.h"
#include "fit/OutsideSkirt.h"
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
// How near the others' hull a point left out may lie, before the fit's own tolerances could
// decide it, as a share of the points' diagonal: for nearest-side, well beyond its reach for
// points just outside a piece (1e-9 of the diagonal, model/HullTolerantMapping.cpp); for
// nearest-centroid, beyond its band of pieces along the hull (1e-6 of the diagonal, up to 10
// times that at a sharp corner, fit/OutsidePieces.cpp). And how near a border of the
// nearest-centroid cells or of their box, as a share of that box, before rounding could. Nearer,
// a refit gives the answer.
constexpr double kReachShare = 1e-7;
constexpr double kHullShare = 2e-5;
constexpr double kCellShare = 1e-7;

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

// The squared distance from p to the segment a b, worked as the nearest-side rule works it, so
// that the same edges tie.
double SquaredDistance(Point p, Point a, Point b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) {
        return std::numeric_limits<double>::infinity();
    }
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
    Point q = t <= 0 ? a : t >= 1 ? b : Point{a.x + t * dx, a.y + t * dy};
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
}

Triangle Normalised(Triangle t)
{
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

using EdgeKey = std::pair<int32_t, int32_t>;
EdgeKey KeyOf(int32_t a, int32_t b)
{
    return {std::min(a, b), std::max(a, b)};
}

// The Delaunay triangles of all points as a fit orders its pieces (each counter-clockwise from
// its smallest index, sorted), with what the outside rules read from them.
struct Mesh {
    std::vector<Triangle> triangles;
    std::vector<std::array<double, 6>> affines;
    std::vector<Point> centroids;
    std::vector<std::vector<int32_t>> at;         // the triangles at each vertex, ascending
    std::map<EdgeKey, std::vector<int32_t>> uses; // the triangles on each edge
    std::vector<EdgeKey> hull;                    // the edges of one triangle only
    bool degenerate = false;                      // a triangle without an affine: the fit leaves it out
};

Point CentroidOf(const std::vector<PointPair>& pairs, const Triangle& t)
{
    const Point &a = pairs[t[0]].source, &b = pairs[t[1]].source, &c = pairs[t[2]].source;
    Kernel::Point_2 centroid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
    return {centroid.x(), centroid.y()};
}

Mesh MeshOf(const Delaunay& triangulation, const std::vector<PointPair>& pairs)
{
    Mesh m;
    for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face) {
        m.triangles.push_back(Normalised({face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()}));
    }
    std::sort(m.triangles.begin(), m.triangles.end());
    m.at.resize(pairs.size());
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        const Triangle& tri = m.triangles[t];
        std::optional<std::array<double, 6>> affine = TriangleAffine(pairs[tri[0]], pairs[tri[1]], pairs[tri[2]]);
        m.degenerate = m.degenerate || !affine;
        m.affines.push_back(affine.value_or(std::array<double, 6>{}));
        m.centroids.push_back(CentroidOf(pairs, tri));
        for (int k = 0; k < 3; ++k) {
            m.at[static_cast<size_t>(tri[k])].push_back(static_cast<int32_t>(t));
            m.uses[KeyOf(tri[k], tri[(k + 1) % 3])].push_back(static_cast<int32_t>(t));
        }
    }
    for (const auto& [edge, owners] : m.uses) {
        if (owners.size() == 1) {
            m.hull.push_back(edge);
        }
    }
    return m;
}

// The others' triangulation around a point left out: the triangles of all points without its
// star, and the triangles that fill the hole (the Delaunay triangles of its neighbours within the
// star; the rest of the triangulation does not change when it goes).
struct Hole {
    std::vector<int32_t> star; // indices into the mesh's triangles, ascending
    std::vector<Triangle> triangles;
    std::vector<std::array<double, 6>> affines;
    bool degenerate = false;
};

bool InStar(const Mesh& m, const std::vector<int32_t>& star, const std::vector<PointPair>& pairs, Point p)
{
    for (int32_t s : star) {
        const Triangle& t = m.triangles[static_cast<size_t>(s)];
        if (TwiceSignedArea(pairs[t[0]].source, pairs[t[1]].source, p) >= 0 &&
            TwiceSignedArea(pairs[t[1]].source, pairs[t[2]].source, p) >= 0 &&
            TwiceSignedArea(pairs[t[2]].source, pairs[t[0]].source, p) >= 0) {
            return true;
        }
    }
    return false;
}

Hole HoleOf(const Mesh& m, size_t left, const std::vector<PointPair>& pairs)
{
    Hole hole;
    hole.star = m.at[left];
    std::vector<std::pair<Kernel::Point_2, int32_t>> link;
    for (int32_t s : hole.star) {
        for (int32_t v : m.triangles[static_cast<size_t>(s)]) {
            if (v != static_cast<int32_t>(left)) {
                link.emplace_back(Kernel::Point_2(pairs[v].source.x, pairs[v].source.y), v);
            }
        }
    }
    std::sort(link.begin(), link.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    link.erase(std::unique(link.begin(), link.end(), [](const auto& a, const auto& b) { return a.second == b.second; }),
               link.end());
    Delaunay filled(link.begin(), link.end());
    if (filled.dimension() < 2) {
        return hole;
    }
    for (auto face = filled.finite_faces_begin(); face != filled.finite_faces_end(); ++face) {
        Triangle t = Normalised({face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()});
        if (InStar(m, hole.star, pairs, CentroidOf(pairs, t))) {
            hole.triangles.push_back(t);
        }
    }
    std::sort(hole.triangles.begin(), hole.triangles.end());
    for (const Triangle& t : hole.triangles) {
        std::optional<std::array<double, 6>> affine = TriangleAffine(pairs[t[0]], pairs[t[1]], pairs[t[2]]);
        hole.degenerate = hole.degenerate || !affine;
        hole.affines.push_back(affine.value_or(std::array<double, 6>{}));
    }
    return hole;
}

// A triangle of the others' triangulation: one of the mesh's, or one of the hole's.
struct OthersTriangle {
    Triangle corners;
    const std::array<double, 6>* affine = nullptr;
};

// The others' triangles at vertex v, in their order as pieces.
std::vector<OthersTriangle> TrianglesAt(const Mesh& m, const Hole& hole, int32_t v)
{
    std::vector<OthersTriangle> at;
    for (int32_t t : m.at[static_cast<size_t>(v)]) {
        if (!std::binary_search(hole.star.begin(), hole.star.end(), t)) {
            at.push_back({m.triangles[static_cast<size_t>(t)], &m.affines[static_cast<size_t>(t)]});
        }
    }
    for (size_t t = 0; t < hole.triangles.size(); ++t) {
        const Triangle& c = hole.triangles[t];
        if (c[0] == v || c[1] == v || c[2] == v) {
            at.push_back({c, &hole.affines[t]});
        }
    }
    std::sort(at.begin(), at.end(),
              [](const OthersTriangle& a, const OthersTriangle& b) { return a.corners < b.corners; });
    return at;
}

// An edge of one of the others' triangles only, from a to b as that triangle runs.
struct OthersEdge {
    int32_t a = 0, b = 0;
    OthersTriangle owner;
};

OthersEdge Oriented(const OthersTriangle& owner, EdgeKey edge)
{
    for (int k = 0; k < 3; ++k) {
        int32_t a = owner.corners[k], b = owner.corners[(k + 1) % 3];
        if (KeyOf(a, b) == edge) {
            return {a, b, owner};
        }
    }
    return {edge.first, edge.second, owner};
}

// The others' hull: the edges of all points' hull away from the point left out, and the edges
// about the hole that one triangle alone now has.
std::vector<OthersEdge> OthersHull(const Mesh& m, const Hole& hole, size_t left)
{
    std::map<EdgeKey, std::vector<OthersTriangle>> changed;
    for (int32_t s : hole.star) {
        const Triangle& t = m.triangles[static_cast<size_t>(s)];
        for (int k = 0; k < 3; ++k) {
            changed[KeyOf(t[k], t[(k + 1) % 3])];
        }
    }
    for (size_t h = 0; h < hole.triangles.size(); ++h) {
        const Triangle& t = hole.triangles[h];
        for (int k = 0; k < 3; ++k) {
            changed[KeyOf(t[k], t[(k + 1) % 3])].push_back({t, &hole.affines[h]});
        }
    }
    std::vector<OthersEdge> hull;
    for (auto& [edge, owners] : changed) {
        if (edge.first == static_cast<int32_t>(left) || edge.second == static_cast<int32_t>(left)) {
            continue;
        }
        auto found = m.uses.find(edge);
        if (found != m.uses.end()) {
            for (int32_t t : found->second) {
                if (!std::binary_search(hole.star.begin(), hole.star.end(), t)) {
                    owners.push_back({m.triangles[static_cast<size_t>(t)], &m.affines[static_cast<size_t>(t)]});
                }
            }
        }
        if (owners.size() == 1) {
            hull.push_back(Oriented(owners.front(), edge));
        }
    }
    for (const EdgeKey& edge : m.hull) {
        if (changed.count(edge) > 0) {
            continue;
        }
        const int32_t t = m.uses.at(edge).front();
        hull.push_back(Oriented({m.triangles[static_cast<size_t>(t)], &m.affines[static_cast<size_t>(t)]}, edge));
    }
    return hull;
}

// Nearest to p among the others' hull edges: their squared distance, and each edge at it.
struct Nearest {
    double distance2 = std::numeric_limits<double>::infinity();
    std::vector<const OthersEdge*> edges;
};

Nearest NearestEdges(const std::vector<OthersEdge>& hull, const std::vector<PointPair>& pairs, Point p)
{
    Nearest nearest;
    for (const OthersEdge& e : hull) {
        double d = SquaredDistance(p, pairs[e.a].source, pairs[e.b].source);
        if (d < nearest.distance2) {
            nearest.distance2 = d;
            nearest.edges.clear();
        }
        if (d == nearest.distance2) {
            nearest.edges.push_back(&e);
        }
    }
    return nearest;
}

double TriangleDistance(const Triangle& t, const std::vector<PointPair>& pairs, Point p)
{
    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
        best = std::min(best, SquaredDistance(p, pairs[t[k]].source, pairs[t[(k + 1) % 3]].source));
    }
    return best;
}

// Nearest-side: the triangle of the nearest hull edge or, where the nearest hull point is a
// corner, the first of the triangles there as near as any (model/NearestSide.h).
Point ThroughNearestSide(const Mesh& m, const Hole& hole, const Nearest& nearest, const std::vector<PointPair>& pairs,
                         Point p)
{
    std::vector<OthersTriangle> candidates;
    for (const OthersEdge* e : nearest.edges) {
        Point a = pairs[e->a].source, b = pairs[e->b].source;
        double dx = b.x - a.x, dy = b.y - a.y;
        double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
        if (t <= 0 || t >= 1) {
            std::vector<OthersTriangle> at = TrianglesAt(m, hole, t <= 0 ? e->a : e->b);
            candidates.insert(candidates.end(), at.begin(), at.end());
        } else {
            candidates.push_back(e->owner);
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const OthersTriangle& a, const OthersTriangle& b) { return a.corners < b.corners; });
    const OthersTriangle* chosen = &nearest.edges.front()->owner;
    double best = std::numeric_limits<double>::infinity();
    for (const OthersTriangle& c : candidates) {
        double d = TriangleDistance(c.corners, pairs, p);
        if (d < best) {
            best = d;
            chosen = &c;
        }
    }
    return Apply(*chosen->affine, p);
}

// Piece 0 of the others (the kind fitted over them) at p.
Point ThroughOthersPieceZero(const std::vector<PointPair>& pairs, size_t left, DefaultKind kind)
{
    if (kind == DefaultKind::Identity) {
        return pairs[left].source;
    }
    std::vector<PointPair> others;
    others.reserve(pairs.size() - 1);
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (k != left) {
            others.push_back(pairs[k]);
        }
    }
    Residuals residuals;
    XFormHandle pieceZero(FitDefaultXForm(others, kind, residuals));
    return ThroughPieceZero(pieceZero.get(), {pairs[left].source}).front();
}

struct Bounds {
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
};

Bounds OthersBox(const std::vector<PointPair>& pairs, size_t left)
{
    Bounds box;
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (k != left) {
            box.minX = std::min(box.minX, pairs[k].source.x);
            box.maxX = std::max(box.maxX, pairs[k].source.x);
            box.minY = std::min(box.minY, pairs[k].source.y);
            box.maxY = std::max(box.maxY, pairs[k].source.y);
        }
    }
    return box;
}

// The points' diagonal, and how near a point may come to a piece before the fit's reach for
// points just outside one (1e-9 of the diagonal, or 64 units in the last place of the largest
// coordinate) could decide it.
struct Scale {
    double diagonal = 0.0;
    double near = 0.0;
};

Scale ScaleOf(const std::vector<PointPair>& pairs)
{
    Bounds box = OthersBox(pairs, pairs.size());
    Scale scale;
    scale.diagonal = std::hypot(box.maxX - box.minX, box.maxY - box.minY);
    double largest = std::max({std::fabs(box.minX), std::fabs(box.maxX), std::fabs(box.minY), std::fabs(box.maxY)});
    scale.near = std::max(kReachShare * scale.diagonal, 1e4 * DBL_EPSILON * largest);
    return scale;
}

// Strictly inside the ring, and not within `near` of its outline.
enum class RingSide { Inside, Outside, Border };
RingSide SideOfRing(const std::vector<Point>& ring, Point p, double near)
{
    bool inside = false;
    double closest = std::numeric_limits<double>::infinity();
    for (size_t k = 0, j = ring.size() - 1; k < ring.size(); j = k++) {
        const Point &a = ring[k], &b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
        closest = std::min(closest, SquaredDistance(p, a, b));
    }
    if (!(std::sqrt(closest) > near)) {
        return RingSide::Border;
    }
    return inside ? RingSide::Inside : RingSide::Outside;
}

// The others' hull edges as HullEdges gives them (by their ends' indices, the normal away from
// the third corner), with their triangles' affines.
std::vector<HullEdge> HullEdgesOf(const std::vector<OthersEdge>& hull, const std::vector<PointPair>& pairs,
                                  std::vector<std::array<double, 6>>& affines)
{
    std::vector<const OthersEdge*> sorted;
    for (const OthersEdge& e : hull) {
        sorted.push_back(&e);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const OthersEdge* a, const OthersEdge* b) { return KeyOf(a->a, a->b) < KeyOf(b->a, b->b); });
    std::vector<HullEdge> edges;
    for (const OthersEdge* e : sorted) {
        EdgeKey key = KeyOf(e->a, e->b);
        const Triangle& t = e->owner.corners;
        int32_t third = t[0] + t[1] + t[2] - key.first - key.second;
        Point a = pairs[key.first].source, b = pairs[key.second].source, c = pairs[third].source;
        double alongX = b.x - a.x, alongY = b.y - a.y;
        double length = std::hypot(alongX, alongY);
        double normalX = alongY / length, normalY = -alongX / length;
        if (normalX * (c.x - a.x) + normalY * (c.y - a.y) > 0) {
            normalX = -normalX;
            normalY = -normalY;
        }
        edges.push_back({key.first, key.second, static_cast<int32_t>(affines.size()), normalX, normalY});
        affines.push_back(*e->owner.affine);
    }
    return edges;
}

// Within the band of thin pieces nearest-centroid lays along the hull: the affine of the first
// band piece that holds p, none when none does, nothing where a border is too near to tell.
struct BandAnswer {
    bool decided = false;
    std::optional<std::array<double, 6>> affine;
};
BandAnswer ThroughHullBand(const std::vector<OthersEdge>& hull, const std::vector<PointPair>& pairs, Point p,
                           double othersDiagonal, double near)
{
    std::vector<std::array<double, 6>> affines;
    std::vector<HullEdge> edges = HullEdgesOf(hull, pairs, affines);
    std::vector<ExtraPiece> band = HullBandPieces(pairs, edges, affines, othersDiagonal);
    BandAnswer answer;
    for (const ExtraPiece& piece : band) {
        RingSide side = SideOfRing(piece.ring, p, near);
        if (side == RingSide::Border) {
            return answer;
        }
        if (side == RingSide::Inside) {
            if (answer.affine && *answer.affine != piece.affine) {
                return BandAnswer{}; // two band pieces hold it: their order decides
            }
            answer.affine = piece.affine;
        }
    }
    answer.decided = true;
    return answer;
}

// Nearest-centroid beyond the others' hull: the cell of the nearest triangle centroid within the
// box of the others grown by the margin, piece 0 beyond that box. Nothing where a border is too
// near to tell.
std::optional<Point> ThroughNearestCentroid(const Mesh& m, const Hole& hole, const std::vector<OthersEdge>& hull,
                                            double fromHull, const std::vector<PointPair>& pairs, size_t left,
                                            const FitOptions& options, const Scale& scale)
{
    const Point p = pairs[left].source;
    const Bounds box = OthersBox(pairs, left);
    if (!(fromHull > kHullShare * scale.diagonal)) {
        BandAnswer band =
            ThroughHullBand(hull, pairs, p, std::hypot(box.maxX - box.minX, box.maxY - box.minY), scale.near);
        if (!band.decided) {
            return std::nullopt;
        }
        if (band.affine) {
            return Apply(*band.affine, p);
        }
    }
    const double margin =
        options.margin.value_or(0.0) > 0 ? *options.margin : std::hypot(box.maxX - box.minX, box.maxY - box.minY);
    const double border = std::max(kCellShare * (scale.diagonal + 4 * margin), scale.near);
    const double inside = std::min(
        {p.x - (box.minX - margin), (box.maxX + margin) - p.x, p.y - (box.minY - margin), (box.maxY + margin) - p.y});
    if (std::fabs(inside) <= border) {
        return std::nullopt;
    }
    if (inside < 0) {
        return ThroughOthersPieceZero(pairs, left, options.kind.value_or(DefaultKind::Affine));
    }
    double first = std::numeric_limits<double>::infinity(), second = first;
    const std::array<double, 6>* affine = nullptr;
    auto weigh = [&](Point centroid, const std::array<double, 6>& of) {
        double d = std::hypot(p.x - centroid.x, p.y - centroid.y);
        if (d < first) {
            second = first;
            first = d;
            affine = &of;
        } else if (d < second) {
            second = d;
        }
    };
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        if (!std::binary_search(hole.star.begin(), hole.star.end(), static_cast<int32_t>(t))) {
            weigh(m.centroids[t], m.affines[t]);
        }
    }
    for (size_t t = 0; t < hole.triangles.size(); ++t) {
        weigh(CentroidOf(pairs, hole.triangles[t]), hole.affines[t]);
    }
    if (affine == nullptr || !(second - first > border)) {
        return std::nullopt;
    }
    return Apply(*affine, p);
}

bool Holds(const ExtraPiece& piece, Point p)
{
    const Point& a = piece.ring[0];
    const Point& b = piece.ring[1];
    const Point& c = piece.ring[2];
    double ab = TwiceSignedArea(a, b, p), bc = TwiceSignedArea(b, c, p), ca = TwiceSignedArea(c, a, p);
    return (ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0);
}

// The skirt of the others: made along their hull out to piece 0 fitted without the point.
std::optional<Point> ThroughOthersSkirt(const std::vector<OthersEdge>& hull, const std::vector<PointPair>& pairs,
                                        size_t left, const FitOptions& options, double margin)
{
    std::vector<PointPair> others;
    others.reserve(pairs.size() - 1);
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (k != left) {
            others.push_back(pairs[k]);
        }
    }
    std::vector<HullEdge> edges;
    for (const OthersEdge& e : hull) {
        EdgeKey key = KeyOf(e.a, e.b);
        edges.push_back({key.first, key.second, 0, 0, 0});
    }
    std::sort(edges.begin(), edges.end(),
              [](const HullEdge& a, const HullEdge& b) { return std::make_pair(a.a, a.b) < std::make_pair(b.a, b.b); });
    const Bounds extent = OthersBox(pairs, left);
    Extent box;
    box.Add({extent.minX, extent.minY});
    box.Add({extent.maxX, extent.maxY});
    Residuals residuals;
    XFormHandle pieceZero(FitDefaultXForm(others, options.kind.value_or(DefaultKind::Affine), residuals));
    Skirt skirt = SkirtAlongHull(pairs, edges, box, pieceZero.get(), false, margin);
    const Point p = pairs[left].source;
    for (const ExtraPiece& piece : skirt.pieces) {
        if (piece.ring.size() == 3 && Holds(piece, p)) {
            return Apply(piece.affine, p);
        }
    }
    return std::nullopt;
}

// A hull point through what the others' fit has outside their hull, made from the others alone.
// Nothing where only a refit can tell.
std::optional<Point> ThroughOthersOutside(const Mesh& m, size_t left, const std::vector<PointPair>& pairs,
                                          const FitOptions& options, const Scale& scale)
{
    const OutsideOptions outside = OutsideOptionsOf(options);
    const Point p = pairs[left].source;
    if (outside.kind == OutsideKind::None) {
        return Point{kNaN, kNaN};
    }
    if (outside.kind == OutsideKind::Default) {
        return ThroughOthersPieceZero(pairs, left, options.kind.value_or(DefaultKind::Affine));
    }
    if (m.degenerate) {
        return std::nullopt; // the fit's pieces are not the mesh's triangles
    }
    const Hole hole = HoleOf(m, left, pairs);
    if (hole.degenerate) {
        return std::nullopt;
    }
    const std::vector<OthersEdge> hull = OthersHull(m, hole, left);
    if (outside.kind == OutsideKind::Skirt) {
        return ThroughOthersSkirt(hull, pairs, left, options, outside.margin);
    }
    const Nearest nearest = NearestEdges(hull, pairs, p);
    // On the others' hull or within the fit's own tolerances of it: the refit decides.
    const double fromHull = nearest.edges.empty() ? 0.0 : std::sqrt(nearest.distance2);
    if (outside.kind == OutsideKind::NearestSide) {
        if (!(fromHull > scale.near)) {
            return std::nullopt;
        }
        return ThroughNearestSide(m, hole, nearest, pairs, p);
    }
    if (!(fromHull > scale.near)) {
        return std::nullopt;
    }
    return ThroughNearestCentroid(m, hole, hull, fromHull, pairs, left, options, scale);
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

} // namespace

LeaveOneOut TriangleLeaveOneOut(const std::vector<PointPair>& pairs, const FitOptions& options)
{
    std::vector<std::pair<Kernel::Point_2, int32_t>> input;
    input.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        input.emplace_back(Kernel::Point_2(pairs[i].source.x, pairs[i].source.y), static_cast<int32_t>(i));
    }
    const Delaunay triangulation(input.begin(), input.end());
    LeaveOneOut result;
    result.mapped.assign(pairs.size(), Point{kNaN, kNaN});
    result.onHull.assign(pairs.size(), false);
    if (triangulation.dimension() < 2) {
        return result;
    }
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
    const Mesh m = MeshOf(triangulation, pairs);
    result.triangles = m.triangles;
    const Scale scale = ScaleOf(pairs);
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!result.onHull[i]) {
            continue;
        }
        std::optional<Point> mapped;
        try {
            mapped = ThroughOthersOutside(m, i, pairs, options, scale);
        } catch (const Error&) {
            // the refit says why
        }
        if (mapped) {
            result.mapped[i] = *mapped;
        } else {
            refits.push_back(i);
        }
    }
    // Where only the whole outside can tell (a point on the others' hull or at a border of
    // their pieces, a triangle without area), a refit gives the point exactly. Such points are
    // few, and their refits share out among threads, each writing its own points' results.
    std::sort(refits.begin(), refits.end());
    result.refitted = refits.size();
    std::vector<std::string> errors(refits.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t k = next++; k < refits.size(); k = next++) {
            try {
                result.mapped[refits[k]] = Refit(pairs, refits[k], options);
            } catch (const Error& e) {
                errors[k] = e.what();
            } catch (const std::bad_alloc&) {
                errors[k] = "out of memory";
            } catch (const std::exception& e) {
                errors[k] = e.what();
            }
        }
    };
    size_t threads = std::min<size_t>({refits.size(), std::max(1u, std::thread::hardware_concurrency()), kThreads});
    std::vector<std::thread> workers;
    workers.reserve(threads); // no allocation once a thread runs: a throw then would leave it unjoined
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
