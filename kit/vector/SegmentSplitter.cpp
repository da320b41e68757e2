/*
 * Carries paths of points through a piecewise model so that straight segments come out close to
 * their true images. The constructor gathers the pieces' boundary edges into a grid and settles
 * once the tolerance, whether a piece bends lines and whether the space around the pieces has an
 * image. MapPath then cuts each segment where Crossings finds an edge, maps the points in one
 * batch, and either probes the parts with PartsHaveImages or halves them with Refine. A NaN
 * coordinate stands for "no image" from the model up to MapPath's result.
 */
#include "piecewise/kit/SegmentSplit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

// Gives a segment one canonical direction, by x and then by y: (2, 5)-(1, 9) is worked on from (1,
// 9), because 1 < 2. Crossings and Refine lean on this to get identical rounding for a border
// walked both ways.
bool Before(const Point& a, const Point& b)
{
    return std::tie(a.x, a.y) < std::tie(b.x, b.y);
}

// Exact equality, with no tolerance: points that differ in the last bit are two points.
bool Same(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

struct Edge {
    Point from; // the lexicographically smaller end
    Point to;
    // Compares all four coordinates, so that sorting brings equal edges next to each other, which
    // std::unique needs.
    bool operator<(const Edge& other) const
    {
        return std::tie(from.x, from.y, to.x, to.y) < std::tie(other.from.x, other.from.y, other.to.x, other.to.y);
    }
    bool operator==(const Edge& other) const { return Same(from, other.from) && Same(to, other.to); }
};

// Whether a step kind keeps straight lines straight along their length (so that the images of
// a part's ends are all a part needs); "none", which gives no point an image, bends nothing.
bool IsAffineKind(const std::string& kind)
{
    size_t start = 0;
    // The <= lets an empty last step be seen: "affine+" has size 7 and start becomes 7, the step
    // is "" and the answer is false.
    while (start <= kind.size()) {
        size_t plus = kind.find('+', start);
        std::string step = kind.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (step != "affine" && step != "poly1" && step != "none") {
            return false;
        }
        if (plus == std::string::npos) {
            break;
        }
        start = plus + 1;
    }
    return true;
}

// A NaN coordinate among finite ones comes out as NaN, since clamp lets it through; Refine relies
// on this to notice a probe without an image.
double DistanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // Position of the foot of the perpendicular, 0 at a and 1 at b. A segment of no length takes
    // 0, so the distance is measured to a instead of dividing by zero.
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Halving stops here whatever the tolerance: 2^12 parts per segment.
constexpr int kMaxDepth = 12;
// Crossings closer than this (as a fraction of the segment) to an end or to each other are one.
constexpr double kSameParameter = 1e-12;

} // namespace

// The pieces' boundary edges, each once, in a uniform grid of cells over their extent.
struct SegmentSplitter::EdgeIndex {
    // Sorted and unique once Build has run; cellEdges holds indexes into this vector, so it must
    // not change afterwards.
    std::vector<Edge> edges;
    double minX = 0, minY = 0, cellW = 1, cellH = 1;
    int64_t columns = 0, rows = 0;
    // The edges of cell c are cellEdges[cellStart[c]] up to, but not including, cellStart[c + 1].
    // Cells are numbered r * columns + c, and there is one more entry than there are cells.
    std::vector<int64_t> cellStart; // CSR over cells
    std::vector<int32_t> cellEdges;

    // Runs after the edges are collected and before the first Candidates call. It makes two passes
    // over the edges, one to count per cell and one to fill, so cellEdges is allocated once at its
    // exact size. Without edges the grid keeps zero cells, and Candidates returns before touching
    // it.
    void Build()
    {
        // A border between two pieces arrives once from each ring, already in the same direction,
        // so one copy of it goes here.
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        if (edges.empty()) {
            return;
        }
        double maxX = -std::numeric_limits<double>::infinity();
        double maxY = maxX;
        minX = minY = std::numeric_limits<double>::infinity();
        for (const Edge& e : edges) {
            minX = std::min({minX, e.from.x, e.to.x});
            minY = std::min({minY, e.from.y, e.to.y});
            maxX = std::max({maxX, e.from.x, e.to.x});
            maxY = std::max({maxY, e.from.y, e.to.y});
        }
        // Keeps the divisions below from meeting zero when all the edges lie on one vertical or
        // horizontal line.
        const double width = std::max(maxX - minX, 1e-300);
        const double height = std::max(maxY - minY, 1e-300);
        const double count = static_cast<double>(edges.size());
        // Aims at about one cell per edge, with cells nearly square: 800 edges over an extent of
        // 200 by 100 give sqrt(1600) = 40 columns and 800 / 40 = 20 rows.
        columns = std::clamp<int64_t>(static_cast<int64_t>(std::sqrt(count * width / height)), 1, 4096);
        rows = std::clamp<int64_t>(static_cast<int64_t>(count / static_cast<double>(columns)), 1, 4096);
        cellW = width / static_cast<double>(columns);
        cellH = height / static_cast<double>(rows);
        std::vector<int64_t> counts(static_cast<size_t>(columns * rows) + 1, 0);
        // Visits the cells of the edge's bounding box, not just those the line passes through, so
        // a long slanting edge is listed in many cells. Both passes must visit the same cells,
        // hence the shared lambda.
        auto each = [&](const Edge& e, auto&& visit) {
            auto [c0, c1] = ColumnRange(std::min(e.from.x, e.to.x), std::max(e.from.x, e.to.x));
            auto [r0, r1] = RowRange(std::min(e.from.y, e.to.y), std::max(e.from.y, e.to.y));
            for (int64_t r = r0; r <= r1; ++r) {
                for (int64_t c = c0; c <= c1; ++c) {
                    visit(r * columns + c);
                }
            }
        };
        for (const Edge& e : edges) {
            // Counted one place further on, so that the running sum turns counts into starts: 2
            // and 1 edges in two cells give {0, 2, 1}, then {0, 2, 3}.
            each(e, [&](int64_t cell) { ++counts[static_cast<size_t>(cell) + 1]; });
        }
        for (size_t i = 1; i < counts.size(); ++i) {
            counts[i] += counts[i - 1];
        }
        // Copied before the fill pass, which moves the values in counts forward as write
        // positions.
        cellStart = counts;
        cellEdges.resize(static_cast<size_t>(counts.back()));
        for (size_t i = 0; i < edges.size(); ++i) {
            each(edges[i], [&](int64_t cell) {
                cellEdges[static_cast<size_t>(counts[static_cast<size_t>(cell)]++)] = static_cast<int32_t>(i);
            });
        }
    }

    // Edges and queries go through the same arithmetic, so boxes that touch share at least one
    // cell.
    std::pair<int64_t, int64_t> ColumnRange(double low, double high) const
    {
        return {Clamp((low - minX) / cellW, columns), Clamp((high - minX) / cellW, columns)};
    }
    std::pair<int64_t, int64_t> RowRange(double low, double high) const
    {
        return {Clamp((low - minY) / cellH, rows), Clamp((high - minY) / cellH, rows)};
    }
    static int64_t Clamp(double cell, int64_t count)
    {
        // Written as a negation so that NaN also goes to cell 0 and never reaches the cast, where
        // it would be undefined.
        if (!(cell > 0)) {
            return 0;
        }
        // Compared as a double before the cast, so a huge value cannot overflow. A coordinate on
        // the upper border computes to count and is put in the last cell, count - 1.
        return cell >= static_cast<double>(count - 1) ? count - 1 : static_cast<int64_t>(cell);
    }

    // The edges whose cells meet the box of p-q, each once.
    void Candidates(Point p, Point q, std::vector<int32_t>& found) const
    {
        found.clear();
        if (edges.empty()) {
            return;
        }
        const double lowX = std::min(p.x, q.x), highX = std::max(p.x, q.x);
        const double lowY = std::min(p.y, q.y), highY = std::max(p.y, q.y);
        // A box beyond the grid would otherwise be clamped into the border cells and be offered
        // edges it cannot meet.
        if (highX < minX || highY < minY || lowX > minX + cellW * static_cast<double>(columns) ||
            lowY > minY + cellH * static_cast<double>(rows)) {
            return;
        }
        auto [c0, c1] = ColumnRange(lowX, highX);
        auto [r0, r1] = RowRange(lowY, highY);
        for (int64_t r = r0; r <= r1; ++r) {
            for (int64_t c = c0; c <= c1; ++c) {
                const size_t cell = static_cast<size_t>(r * columns + c);
                for (int64_t k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
                    found.push_back(cellEdges[static_cast<size_t>(k)]);
                }
            }
        }
        // An edge listed in several of the visited cells was pushed once for each of them.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
};

SegmentSplitter::SegmentSplitter(const Model& m, SegmentSplitOptions chosen)
    : model(m)
    , options(chosen)
    , edges(std::make_unique<EdgeIndex>())
{
    // The negated comparison refuses NaN as well as negative numbers. Zero passes and has a
    // tolerance derived for it below.
    if (!(options.tolerance >= 0) || !std::isfinite(options.tolerance)) {
        throw Error("--tolerance " + std::to_string(options.tolerance) + ": give a positive distance in target units");
    }
    for (const Piece& piece : model.Pieces()) {
        bends = bends || !IsAffineKind(piece.kind);
        if (!options.split) {
            continue;
        }
        // The segments to be cut lie on the side the warp starts from, which is the destination
        // side for an inverse warp.
        const std::vector<PolygonRings>& regions = options.inverse ? piece.destination : piece.source;
        for (const PolygonRings& polygon : regions) {
            for (const Ring& ring : polygon) {
                for (size_t i = 0; i < ring.size(); ++i) {
                    Point a = ring[i];
                    // The ring is closed by wrapping round. If it also repeats its first point at
                    // the end, the extra edge has no length and is dropped by the next test.
                    Point b = ring[(i + 1) % ring.size()];
                    if (Same(a, b)) {
                        continue;
                    }
                    edges->edges.push_back(Before(a, b) ? Edge{a, b} : Edge{b, a});
                }
            }
        }
    }
    edges->Build();
    // Without splitting no points are added, so MapPath must take its plain branch whatever the
    // kinds are.
    bends = bends && options.split;
    tolerance = options.tolerance;
    if (tolerance == 0) {
        const Extent target = model.RegionExtent(!options.inverse);
        // A millionth of the target's diagonal: an extent of 3000 by 4000 gives 5000 * 1e-6 =
        // 0.005. An empty extent leaves 0, and Refine then measures against each part's own chord.
        tolerance = target.empty ? 0.0 : 1e-6 * std::hypot(target.maxX - target.minX, target.maxY - target.minY);
    }
    // A model without a value outside its pieces: a part between two crossings may run through
    // a gap of the pieces (a bay of a triangulation's hull) with both its ends on them.
    const Extent source = model.RegionExtent(options.inverse);
    if (options.split && !source.empty) {
        // A probe well outside the pieces: an extent of 30 by 40 has the diagonal 50, so the point
        // lies 101 beyond the upper corner in x and in y. The added 1 keeps it outside even when
        // the extent is a single point.
        const double reach = 2 * std::hypot(source.maxX - source.minX, source.maxY - source.minY) + 1;
        double far[2] = {source.maxX + reach, source.maxY + reach};
        MapPoints(far);
        gapsHaveNoImage = std::isnan(far[0]) || std::isnan(far[1]);
    }
}

SegmentSplitter::~SegmentSplitter() = default;

// Works in place on x, y pairs laid end to end.
void SegmentSplitter::MapPoints(std::span<double> xy) const
{
    if (options.inverse) {
        model.MapInverse(xy);
    } else {
        model.Map(xy);
    }
}

// Returns the points strictly between a and b where the segment meets a boundary edge, in order
// from a to b; the ends themselves are left out.
std::vector<Point> SegmentSplitter::Crossings(Point a, Point b) const
{
    std::vector<Point> points;
    if (!options.split || Same(a, b)) {
        return points;
    }
    // Computed in canonical direction and turned round at the end. Two rings sharing this segment
    // in opposite directions would otherwise round differently and open slivers between their
    // images.
    const bool reversed = Before(b, a);
    const Point p = reversed ? b : a;
    const Point q = reversed ? a : b;
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    std::vector<int32_t> candidates;
    edges->Candidates(p, q, candidates);
    std::vector<double> ts;
    for (int32_t id : candidates) {
        const Edge& e = edges->edges[static_cast<size_t>(id)];
        const double ex = e.to.x - e.from.x;
        const double ey = e.to.y - e.from.y;
        const double wx = e.from.x - p.x;
        const double wy = e.from.y - p.y;
        // Solves p + t * d = from + u * e by cross products. For p (0, 0), q (10, 0) and the edge
        // (4, -1)-(4, 3) the denominator is 40, t is 16 / 40 = 0.4 and u is 10 / 40 = 0.25, so
        // they meet at (4, 0).
        const double denominator = dx * ey - dy * ex;
        if (denominator == 0) {
            // Along the edge: where the edge's ends lie inside the segment, the pieces change.
            if (wx * dy - wy * dx == 0) {
                const double length2 = dx * dx + dy * dy;
                for (Point end : {e.from, e.to}) {
                    // The position may lie outside 0 to 1; the loop over the sorted values drops
                    // such ones.
                    ts.push_back(((end.x - p.x) * dx + (end.y - p.y) * dy) / length2);
                }
            }
            continue;
        }
        const double t = (wx * ey - wy * ex) / denominator;
        const double u = (wx * dy - wy * dx) / denominator;
        // The slack keeps a segment running through a corner from slipping between the two edges
        // that meet there. When both report it, the nearly equal values of t are merged below.
        if (u >= -kSameParameter && u <= 1 + kSameParameter) {
            ts.push_back(t);
        }
    }
    std::sort(ts.begin(), ts.end());
    // Starting here rather than at 0 also drops crossings that fall on p.
    double last = kSameParameter;
    for (double t : ts) {
        if (t <= last || t >= 1 - kSameParameter) {
            continue;
        }
        const Point crossing{p.x + t * dx, p.y + t * dy};
        // With large coordinates, different values of t can still round to the same point, which
        // would make a part of no length.
        if (!Same(crossing, p) && !Same(crossing, q) && (points.empty() || !Same(crossing, points.back()))) {
            points.push_back(crossing);
        }
        last = t + kSameParameter;
    }
    if (reversed) {
        std::reverse(points.begin(), points.end());
    }
    return points;
}

// Appends the images needed between a and b, in that order and without the ends, and to fractions
// the position of each between ta and tb. imageA and imageB must already be the images of a and b.
void SegmentSplitter::Refine(Point a, Point b, Point imageA, Point imageB, double ta, double tb, int depth,
                             std::vector<Point>& out, std::vector<double>& fractions) const
{
    // Probes at a quarter, a half and three quarters. The middle alone would miss an S-shaped
    // image whose middle happens to lie on the chord.
    double xy[6] = {0.75 * a.x + 0.25 * b.x, 0.75 * a.y + 0.25 * b.y, 0.5 * (a.x + b.x),
                    0.5 * (a.y + b.y),       0.25 * a.x + 0.75 * b.x, 0.25 * a.y + 0.75 * b.y};
    MapPoints(xy);
    const double limit = tolerance > 0 ? tolerance : 1e-6 * std::hypot(imageB.x - imageA.x, imageB.y - imageA.y);
    double deviation = 0;
    for (int i = 0; i < 3; ++i) {
        const double d = DistanceToSegment({xy[2 * i], xy[2 * i + 1]}, imageA, imageB);
        if (std::isnan(d)) {
            // A part of the segment without an image: the path has none.
            out.push_back({std::nan(""), std::nan("")});
            // Keeps fractions as long as out; the NaN point itself makes MapPath return false.
            fractions.push_back(0.5 * (ta + tb));
            return;
        }
        deviation = std::max(deviation, d);
    }
    if (deviation <= limit || depth >= kMaxDepth) {
        return;
    }
    const Point middle{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
    // The middle was already mapped as the second probe, so it is taken from there.
    const Point imageMiddle{xy[2], xy[3]};
    const double tm = 0.5 * (ta + tb);
    // First half, middle, second half: this order keeps the appended points running from a to b.
    Refine(a, middle, imageA, imageMiddle, ta, tm, depth + 1, out, fractions);
    out.push_back(imageMiddle);
    fractions.push_back(tm);
    Refine(middle, b, imageMiddle, imageB, tm, tb, depth + 1, out, fractions);
}

// Probes one point per part, its middle. The path is already cut at the boundary edges, so a part
// lies in one piece or in one gap and its middle speaks for it. Needs at least one point; a single
// open one has no parts and passes.
bool SegmentSplitter::PartsHaveImages(const std::vector<Point>& points, bool closed) const
{
    const size_t count = points.size();
    const size_t parts = closed ? count : count - 1;
    std::vector<double> middles;
    middles.reserve(2 * parts);
    for (size_t k = 0; k < parts; ++k) {
        const Point& a = points[k];
        const Point& b = points[(k + 1) % count];
        middles.push_back(0.5 * (a.x + b.x));
        middles.push_back(0.5 * (a.y + b.y));
    }
    MapPoints(middles);
    return std::none_of(middles.begin(), middles.end(), [](double v) { return std::isnan(v); });
}

// Fills out with the images of the vertices and of the points added between them. along, when
// given, gets each point's place as segment number plus fraction: 2.4 is four tenths of the way
// from vertex 2 to vertex 3. An empty path succeeds with an empty result. On false, out may hold
// NaN and must not be used as a path.
bool SegmentSplitter::MapPath(std::span<const Point> path, bool closed, std::vector<Point>& out,
                              std::vector<double>* along) const
{
    out.clear();
    if (along != nullptr) {
        along->clear();
    }
    const size_t n = path.size();
    if (n == 0) {
        return true;
    }
    // A closed path has one more segment, from the last vertex back to the first, but a single
    // point has none either way.
    const size_t segments = closed ? (n > 1 ? n : 0) : n - 1;
    std::vector<Point> points;
    std::vector<double> positions; // i + t of each point
    points.reserve(n + n / 2);
    for (size_t i = 0; i < n; ++i) {
        points.push_back(path[i]);
        positions.push_back(static_cast<double>(i));
        if (i < segments) {
            const Point a = path[i];
            const Point b = path[(i + 1) % n];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double length2 = dx * dx + dy * dy;
            for (const Point& c : Crossings(a, b)) {
                points.push_back(c);
                // length2 is not zero here, because Crossings returns nothing for a segment whose
                // ends coincide.
                positions.push_back(static_cast<double>(i) + ((c.x - a.x) * dx + (c.y - a.y) * dy) / length2);
            }
        }
    }
    std::vector<Point> images = points;
    // Reads the points as a flat run of doubles, so Point must remain exactly an x followed by a
    // y.
    MapPoints({reinterpret_cast<double*>(images.data()), images.size() * 2});
    if (!bends) {
        // The vertices and crossings can all have images while the stretch between two of them
        // does not. The other branch needs no such call, since Refine probes each part.
        if (gapsHaveNoImage && !PartsHaveImages(points, closed && n > 1)) {
            out = std::move(images);
            return false;
        }
        out = std::move(images);
        if (along != nullptr) {
            *along = std::move(positions);
        }
    } else {
        const size_t count = points.size();
        const size_t parts = closed && n > 1 ? count : count - 1;
        out.reserve(count);
        std::vector<double> fractions;
        std::vector<Point> between;
        for (size_t k = 0; k < count; ++k) {
            out.push_back(images[k]);
            if (along != nullptr) {
                along->push_back(positions[k]);
            }
            if (k >= parts) {
                continue;
            }
            const size_t next = (k + 1) % count;
            const double t0 = positions[k];
            // The closing part ends at n, not at 0: in a ring of four vertices it runs from 3 to
            // 4, so the positions keep rising.
            const double t1 = next == 0 ? static_cast<double>(n) : positions[next];
            between.clear();
            fractions.clear();
            // In one order, so that both directions of a shared part get the same points.
            if (Before(points[next], points[k])) {
                Refine(points[next], points[k], images[next], images[k], t1, t0, 0, between, fractions);
                // Refine ran from the next point back to this one, so its results are turned into
                // walking order before they are appended.
                std::reverse(between.begin(), between.end());
                std::reverse(fractions.begin(), fractions.end());
            } else {
                Refine(points[k], points[next], images[k], images[next], t0, t1, 0, between, fractions);
            }
            out.insert(out.end(), between.begin(), between.end());
            if (along != nullptr) {
                along->insert(along->end(), fractions.begin(), fractions.end());
            }
        }
    }
    return std::none_of(out.begin(), out.end(), [](const Point& p) { return std::isnan(p.x) || std::isnan(p.y); });
}

} // namespace piecewise::kit
