/*
 * Picks the piece whose source outline lies nearest to a point. The constructor collects the
 * outlines of pieces 1 onwards, takes the edges used just once as the hull and puts them in an
 * R-tree. A query gets a first distance from the tree, gathers the hull edges within it, and then
 * compares the pieces on those edges or at their nearest vertices by exact distance. Ties go to
 * the lowest piece index, and 0 means that no piece was found.
 */
#include "model/NearestSide.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "model/ModelView.h"

namespace piecewise::kit {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using TreePoint = bg::model::point<double, 2, bg::cs::cartesian>;
using TreeSegment = bg::model::segment<TreePoint>;
using TreeBox = bg::model::box<TreePoint>;
using TreeValue = std::pair<TreeSegment, int32_t>; // a hull edge and its index

// The squared distance from p to the segment a b. The ends are taken as they are, not through
// a + 1 (b - a), so that every edge at a shared vertex gives the very same distance there and
// the order of the pieces alone breaks the tie. An edge without length is no edge.
double SquaredDistance(Point p, Point a, Point b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    // Written as a negation so that a NaN length is turned away as well.
    if (!(length2 > 0)) {
        return std::numeric_limits<double>::infinity();
    }
    // Position of p's projection along the edge, 0 at a and 1 at b. For a (0, 0), b (4, 0) and p
    // (1, 3) it is 4 / 16 = 0.25, so q is (1, 0) and the result 9.
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
    Point q = t <= 0 ? a : t >= 1 ? b : Point{a.x + t * dx, a.y + t * dy};
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
}

using VertexKey = std::pair<double, double>;
// Vertices are shared only when their doubles compare equal; there is no tolerance.
VertexKey KeyOf(Point p)
{
    return {p.x, p.y};
}

struct HullEdge {
    Point a, b;
    int32_t piece = 0;
};

} // namespace

struct NearestSideLocator::Index {
    std::vector<std::vector<Point>> outlines;               // of piece i at i
    std::vector<HullEdge> hull;                             // edges of one piece only
    std::map<VertexKey, std::vector<int32_t>> vertexPieces; // ascending
    bgi::rtree<TreeValue, bgi::rstar<16>> tree;

    // Goes round the closed ring, last vertex back to first. An empty ring gives infinity and so
    // never wins.
    double PieceDistance(int32_t piece, Point p) const
    {
        const std::vector<Point>& ring = outlines[piece];
        double best = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < ring.size(); ++k) {
            best = std::min(best, SquaredDistance(p, ring[k], ring[(k + 1) % ring.size()]));
        }
        return best;
    }
};

NearestSideLocator::NearestSideLocator(const PiecewiseXForm& model)
    : index(std::make_unique<Index>())
{
    const int32_t count = model.PieceCount();
    // Slots match piece numbers, and slot 0 stays empty.
    index->outlines.resize(static_cast<size_t>(std::max(count, 1)));
    struct EdgeUse {
        int32_t uses = 0;
        HullEdge edge;
    };
    std::map<std::pair<VertexKey, VertexKey>, EdgeUse> edges;
    for (int32_t i = 1; i < count; ++i) {
        std::vector<Point> ring = RegionOutline(model.PieceSourceRegion(i));
        for (size_t k = 0; k < ring.size(); ++k) {
            Point a = ring[k], b = ring[(k + 1) % ring.size()];
            std::vector<int32_t>& at = index->vertexPieces[KeyOf(a)];
            // Pieces come in ascending order, so looking at the last entry is enough to keep a
            // piece from being listed twice, and the list comes out sorted.
            if (at.empty() || at.back() != i) {
                at.push_back(i);
            }
            VertexKey from = KeyOf(a), to = KeyOf(b);
            // The ends are put in order, so an edge that neighbours run through in opposite
            // directions counts as one.
            EdgeUse& use = edges[from < to ? std::make_pair(from, to) : std::make_pair(to, from)];
            ++use.uses;
            // Later uses overwrite earlier ones, which does no harm because only edges with a
            // single use are read.
            use.edge = {a, b, i};
        }
        index->outlines[i] = std::move(ring);
    }
    std::vector<TreeValue> values;
    for (const auto& [key, use] : edges) {
        const Point &a = use.edge.a, &b = use.edge.b;
        // Keeps the outer edges: two triangles sharing a side have 5 distinct edges, of which the
        // shared one has 2 uses and 4 remain. The sum is not finite as soon as one coordinate is
        // not.
        if (use.uses != 1 || !std::isfinite(a.x + a.y + b.x + b.y) || (a.x == b.x && a.y == b.y)) {
            continue;
        }
        // The size before the push is the position the edge is about to take in hull.
        values.emplace_back(TreeSegment(TreePoint(a.x, a.y), TreePoint(b.x, b.y)),
                            static_cast<int32_t>(index->hull.size()));
        index->hull.push_back(use.edge);
    }
    index->tree = bgi::rtree<TreeValue, bgi::rstar<16>>(values.begin(), values.end());
}

NearestSideLocator::~NearestSideLocator() = default;

int32_t NearestSideLocator::PieceFor(Point p) const
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || index->tree.empty()) {
        return 0;
    }
    std::vector<TreeValue> found;
    // Serves only to set the search distance; ties are not settled by what the tree happens to
    // return.
    index->tree.query(bgi::nearest(TreePoint(p.x, p.y), 1), std::back_inserter(found));
    if (found.empty()) {
        return 0;
    }
    const HullEdge& first = index->hull[found.front().second];
    // Every hull edge as near as that one, with room for the tree's own rounding.
    double reach = std::sqrt(SquaredDistance(p, first.a, first.b));
    // At distance 3 from p (100, 50) the box reaches about 3.000000003 each way. The second term
    // scales with the coordinates and still gives some width when p lies on an edge.
    reach = reach * (1 + 1e-9) + 4 * DBL_EPSILON * std::max(std::fabs(p.x), std::fabs(p.y));
    found.clear();
    index->tree.query(
        bgi::intersects(TreeBox(TreePoint(p.x - reach, p.y - reach), TreePoint(p.x + reach, p.y + reach))),
        std::back_inserter(found));
    double nearest = std::numeric_limits<double>::infinity();
    std::vector<int32_t> edges;
    for (const TreeValue& value : found) {
        const HullEdge& e = index->hull[value.second];
        double d = SquaredDistance(p, e.a, e.b);
        // Exact comparison is meant here, as edges meeting at a vertex give identical distances
        // there. It also drops edges that only the corners of the box brought in.
        if (d < nearest) {
            nearest = d;
            edges.clear();
        }
        if (d == nearest) {
            edges.push_back(value.second);
        }
    }
    // The pieces as near as the nearest edge: its own, or every piece at its nearest vertex.
    std::vector<int32_t> candidates;
    for (int32_t e : edges) {
        const HullEdge& edge = index->hull[e];
        double dx = edge.b.x - edge.a.x, dy = edge.b.y - edge.a.y;
        double t = ((p.x - edge.a.x) * dx + (p.y - edge.a.y) * dy) / (dx * dx + dy * dy);
        if (t <= 0 || t >= 1) {
            // At a vertex, pieces that touch the hull only at that point have no hull edge of
            // their own, so the list of the vertex brings them in. The lookup succeeds because
            // each end of an edge starts the next one in its ring.
            const std::vector<int32_t>& at = index->vertexPieces.at(KeyOf(t <= 0 ? edge.a : edge.b));
            candidates.insert(candidates.end(), at.begin(), at.end());
        } else {
            candidates.push_back(edge.piece);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    int32_t chosen = 0;
    double best = std::numeric_limits<double>::infinity();
    // Measured against the whole outline. Sorted order and the strict comparison give a tie
    // between pieces 3 and 7 to 3, and repeated candidates change nothing.
    for (int32_t piece : candidates) {
        double d = index->PieceDistance(piece, p);
        if (d < best) {
            best = d;
            chosen = piece;
        }
    }
    // If no candidate had a finite distance, the piece of the first nearest edge is taken.
    return chosen != 0 ? chosen : (edges.empty() ? 0 : index->hull[edges.front()].piece);
}

} // namespace piecewise::kit
