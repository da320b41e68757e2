#include "model/HullTolerantMapping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numeric>
#include <utility>

#include "host/HostReport.h"
#include "hostkit/jgda.h"
#include "hostkit/jmos.h"
#include "hostkit/jxfr.h"
#include "model/ModelView.h"
#include "model/NearestSide.h"
#include "model/NoValuePiece.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

constexpr double kReach = 1e-9;
// A grid at most this many cells on a side.
constexpr int32_t kLargestSide = 2048;
// A piece whose box covers more cells than this is tested for every point instead of being
// listed in each of its cells.
constexpr int64_t kWidestListed = 4096;
// From one point per kClassRoutePieces pieces on (and at least kClassRouteLeast points), the
// class's per-call grid, which goes cell after cell and calls each piece's transform once for
// all its points, costs less than locating point after point through the kept index (measured on
// the two published triangulations: 10,000 points through 52,151 pieces go faster through the
// index, 30,000 through the class).
constexpr int64_t kClassRoutePieces = 3;
constexpr int32_t kClassRouteLeast = 4096;

double SegmentDistance(Point p, Point a, Point b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    // Clamping keeps the nearest point on the segment: for p (3, 4), a (0, 0), b (2, 0), 6 / 4
    // becomes 1 and the distance is hypot(1, 4). A segment of no length counts as the point a.
    double s = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + s * dx), p.y - (a.y + s * dy));
}

// A cell index from a position in cells: NaN and anything below 0 give 0, anything from `count`
// on gives count - 1. No cast of a value out of range.
int32_t ClampedIndex(double u, int32_t count)
{
    if (!(u >= 0)) {
        return 0;
    }
    if (u >= count) {
        return count - 1;
    }
    return static_cast<int32_t>(u);
}

bool IsFinite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

struct MatrixDelete {
    void operator()(Jgda_BaseData* matrix) const
    {
        Jerr_ErrorReport* report = nullptr;
        jgda_BaseDataDelete(matrix, &report);
        jerr_DeleteErrorReportEx(&report);
    }
};
using MatrixHandle = std::unique_ptr<Jgda_BaseData, MatrixDelete>;

// The same double, or both NaN (whatever their payload).
bool SameImage(double a, double b)
{
    return a == b ? std::signbit(a) == std::signbit(b) : (std::isnan(a) && std::isnan(b));
}

} // namespace

HullTolerantMapping::HullTolerantMapping(const PiecewiseXForm& mapped, std::string failureMessage)
    : model(mapped)
    , failure(std::move(failureMessage))
{
    const int32_t count = model.PieceCount();
    if (count < 2) {
        return;
    }
    if (IsNearestSideXForm(model.PieceXForm(0))) {
        nearestSide = std::make_unique<NearestSideLocator>(model);
    }
    pieces.resize(static_cast<size_t>(count), Candidate{Box{0, 0, 0, 0}, nullptr, 0});
    hasBox.resize(static_cast<size_t>(count), 0);
    outlineStart.resize(static_cast<size_t>(count) + 1, 0);
    // The class's box: from vertex 0 on, strict ordered comparisons, so that a NaN coordinate of
    // a later vertex never enters it and one of vertex 0 leaves that axis unbounded.
    Extent finite; // of the finite boxes, for the reach and the grid
    for (int32_t i = 1; i < count; ++i) {
        const Jmos_Region* region = model.PieceSourceRegion(i);
        if (region != nullptr && region->vertexCount >= 1 && region->vertices != nullptr) {
            const double* v = region->vertices;
            Box box{v[0], v[0], v[1], v[1]};
            for (int32_t k = 0; k < region->vertexCount; ++k) {
                const double x = v[2 * k], y = v[2 * k + 1];
                box.minX = box.minX > x ? x : box.minX;
                box.maxX = x > box.maxX ? x : box.maxX;
                box.minY = box.minY > y ? y : box.minY;
                box.maxY = y > box.maxY ? y : box.maxY;
            }
            if (IsFinite(box.minX, box.maxX, box.minY, box.maxY)) {
                finite.Add({box.minX, box.minY});
                finite.Add({box.maxX, box.maxY});
            }
            pieces[i] = Candidate{box, region->polygons, i};
            hasBox[i] = 1;
        }
        std::vector<Point> outline = RegionOutline(region);
        outlinePoints.insert(outlinePoints.end(), outline.begin(), outline.end());
        outlineStart[i + 1] = outlinePoints.size();
    }
    if (finite.empty) {
        // No finite box: every piece with a box is wide.
        for (int32_t i = 1; i < count; ++i) {
            if (hasBox[i]) {
                wide.push_back(i);
            }
        }
        return;
    }
    const double largest =
        std::max({std::fabs(finite.minX), std::fabs(finite.maxX), std::fabs(finite.minY), std::fabs(finite.maxY)});
    // Halved, so that the extent of any finite vertices is finite too.
    const double halfWidth = finite.maxX / 2 - finite.minX / 2, halfHeight = finite.maxY / 2 - finite.minY / 2;
    const double fullWidth = finite.maxX - finite.minX, fullHeight = finite.maxY - finite.minY;
    const double diagonal = std::isfinite(fullWidth) && std::isfinite(fullHeight)
                                ? std::hypot(fullWidth, fullHeight)
                                : 2 * std::hypot(halfWidth, halfHeight);
    reach = std::max(kReach * diagonal, 64 * DBL_EPSILON * largest);

    // Halved units, with twice the reach on each side: rounding never puts a point within reach
    // of a piece outside the grid.
    const double width = halfWidth + 4 * reach, height = halfHeight + 4 * reach;
    // About one cell per piece.
    double side = std::sqrt(width) * std::sqrt(height / count);
    if (!(side > 0) || !std::isfinite(side)) {
        side = std::max({width, height, 1.0});
    }
    const int32_t gridColumns = ClampedIndex(std::ceil(width / side), kLargestSide + 1);
    const int32_t gridRows = ClampedIndex(std::ceil(height / side), kLargestSide + 1);
    if (gridColumns > 0 && gridRows > 0) {
        cellWidth = width / gridColumns;
        cellHeight = height / gridRows;
    }
    if (!(gridColumns > 0 && gridRows > 0 && cellWidth > 0 && cellHeight > 0 && std::isfinite(width) &&
          std::isfinite(height))) {
        // Extents near the largest double: no grid, every piece is tested for every point.
        for (int32_t i = 1; i < count; ++i) {
            if (hasBox[i]) {
                wide.push_back(i);
            }
        }
        return;
    }
    columns = gridColumns;
    rows = gridRows;
    halfMinX = finite.minX / 2 - 2 * reach;
    halfMinY = finite.minY / 2 - 2 * reach;

    // Each listed piece's cell range, then the cells' lists in one array, pieces ascending.
    struct Range {
        int32_t c0, c1, r0, r1;
    };
    std::vector<Range> ranges(static_cast<size_t>(count), Range{0, -1, 0, -1});
    const size_t cellCount = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    cellStart.assign(cellCount + 1, 0);
    for (int32_t i = 1; i < count; ++i) {
        if (!hasBox[i]) {
            continue;
        }
        const Box& b = pieces[i].box;
        if (!IsFinite(b.minX, b.maxX, b.minY, b.maxY)) {
            wide.push_back(i);
            continue;
        }
        // Grown by twice the reach (halved units), so that rounding never drops a cell that a
        // point within reach lies in.
        Range r{ClampedIndex((b.minX / 2 - reach - halfMinX) / cellWidth, columns),
                ClampedIndex((b.maxX / 2 + reach - halfMinX) / cellWidth, columns),
                ClampedIndex((b.minY / 2 - reach - halfMinY) / cellHeight, rows),
                ClampedIndex((b.maxY / 2 + reach - halfMinY) / cellHeight, rows)};
        const int64_t span = int64_t{r.c1 - r.c0 + 1} * (r.r1 - r.r0 + 1);
        if (span > kWidestListed) {
            wide.push_back(i);
            continue;
        }
        ranges[i] = r;
        for (int32_t row = r.r0; row <= r.r1; ++row) {
            for (int32_t column = r.c0; column <= r.c1; ++column) {
                ++cellStart[static_cast<size_t>(row) * columns + column + 1];
            }
        }
    }
    std::partial_sum(cellStart.begin(), cellStart.end(), cellStart.begin());
    cellPieces.resize(cellStart.back());
    std::vector<size_t> next(cellStart.begin(), cellStart.end() - 1);
    for (int32_t i = 1; i < count; ++i) {
        const Range& r = ranges[i];
        for (int32_t row = r.r0; row <= r.r1; ++row) {
            for (int32_t column = r.c0; column <= r.c1; ++column) {
                cellPieces[next[static_cast<size_t>(row) * columns + column]++] = i;
            }
        }
    }
}

int64_t HullTolerantMapping::CellOf(double x, double y) const
{
    if (columns == 0) {
        return -1;
    }
    const double u = (x / 2 - halfMinX) / cellWidth, v = (y / 2 - halfMinY) / cellHeight;
    if (!(u >= 0 && v >= 0 && u < columns && v < rows)) {
        return -1;
    }
    return static_cast<int64_t>(v) * columns + static_cast<int64_t>(u);
}

template <typename Visit>
bool HullTolerantMapping::VisitCandidates(int64_t cell, Visit&& visit) const
{
    const int32_t* listed = nullptr;
    const int32_t* listedEnd = nullptr;
    if (cell >= 0) {
        listed = cellPieces.data() + cellStart[static_cast<size_t>(cell)];
        listedEnd = cellPieces.data() + cellStart[static_cast<size_t>(cell) + 1];
    }
    const int32_t* broad = wide.data();
    const int32_t* broadEnd = broad + wide.size();
    while (listed != listedEnd || broad != broadEnd) {
        int32_t next;
        if (broad == broadEnd || (listed != listedEnd && *listed < *broad)) {
            next = *listed++;
        } else {
            next = *broad++;
        }
        if (visit(pieces[static_cast<size_t>(next)])) {
            return true;
        }
    }
    return false;
}

bool HullTolerantMapping::Takes(const Candidate& candidate, double x, double y)
{
    const Box& b = candidate.box;
    if ((b.minX > x) | (x > b.maxX) | (b.minY > y) | (y > b.maxY)) {
        return false;
    }
    const double point[2] = {x, y};
    return jmos_PointInsidePoly(point, candidate.outline) != 0;
}

int32_t HullTolerantMapping::TakingPiece(double x, double y) const
{
    if (hasBox.empty()) {
        return 0;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) {
        // Such a point may pass any box on its other axis: every piece, as the class does.
        for (int32_t i = 1; i < model.PieceCount(); ++i) {
            if (hasBox[i] && Takes(pieces[i], x, y)) {
                return i;
            }
        }
        return 0;
    }
    int32_t taking = 0;
    VisitCandidates(CellOf(x, y), [&](const Candidate& candidate) {
        if (Takes(candidate, x, y)) {
            taking = candidate.piece;
            return true;
        }
        return false;
    });
    return taking;
}

double HullTolerantMapping::OutlineDistance(int32_t piece, Point p) const
{
    const Point* ring = outlinePoints.data() + outlineStart[piece];
    const size_t size = outlineStart[piece + 1] - outlineStart[piece];
    double nearest = INFINITY;
    for (size_t k = 0; k < size; ++k) {
        const double d = SegmentDistance(p, ring[k], ring[(k + 1) % size]);
        nearest = d < nearest ? d : nearest;
    }
    return nearest;
}

HullTolerantMapping::~HullTolerantMapping() = default;

int32_t HullTolerantMapping::PieceForUntaken(double x, double y) const
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return 0;
    }
    int32_t nearest = 0;
    if (reach > 0) {
        double best = reach;
        VisitCandidates(CellOf(x, y), [&](const Candidate& candidate) {
            const double d = OutlineDistance(candidate.piece, {x, y});
            if (d <= best) {
                best = d;
                nearest = candidate.piece;
            }
            return false;
        });
    }
    // A nearest-side model takes every finite point through the piece nearest to it.
    if (nearest == 0 && nearestSide) {
        nearest = nearestSide->PieceFor({x, y});
    }
    return nearest;
}

int32_t HullTolerantMapping::MappingPiece(double x, double y) const
{
    const int32_t taking = TakingPiece(x, y);
    return taking != 0 ? taking : PieceForUntaken(x, y);
}

void HullTolerantMapping::MapGroup(int32_t piece, const int32_t* indices, int32_t m, double* xy) const
{
    Jerr_ErrorReport* report = nullptr;
    MatrixHandle matrix(jgda_BaseDataCreate(2, m, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, &report));
    ThrowIfReport(report, failure);
    if (!matrix) {
        throw Error(failure + ": out of memory");
    }
    const ptrdiff_t stride = matrix->stride / static_cast<ptrdiff_t>(sizeof(double));
    const ptrdiff_t yOffset = matrix->yOffset / static_cast<ptrdiff_t>(sizeof(double));
    double* data = matrix->data;
    for (int32_t k = 0; k < m; ++k) {
        const size_t j = static_cast<size_t>(indices[k]);
        data[k * stride] = xy[2 * j];
        data[k * stride + yOffset] = xy[2 * j + 1];
    }
    jxfr_Transform(model.PieceXForm(piece), matrix.get(), matrix.get(), &report);
    ThrowIfReport(report, failure);
    for (int32_t k = 0; k < m; ++k) {
        const size_t j = static_cast<size_t>(indices[k]);
        xy[2 * j] = data[k * stride];
        xy[2 * j + 1] = data[k * stride + yOffset];
    }
}

void HullTolerantMapping::Map(int32_t n, double* xy) const
{
    if (n <= 0) {
        return;
    }
    if (n == 1) {
        const int32_t only = 0;
        MapGroup(MappingPiece(xy[0], xy[1]), &only, 1, xy);
        return;
    }
    if (n >= kClassRouteLeast && kClassRoutePieces * n >= model.PieceCount()) {
        MapThroughClass(n, xy);
        return;
    }
    MapThroughIndex(n, xy, true);
}

void HullTolerantMapping::MapByRegions(int32_t n, double* xy) const
{
    if (n <= 0) {
        return;
    }
    if (n == 1) {
        const int32_t only = 0;
        MapGroup(TakingPiece(xy[0], xy[1]), &only, 1, xy);
        return;
    }
    MapThroughIndex(n, xy, false);
}

void HullTolerantMapping::MapThroughIndex(int32_t n, double* xy, bool tolerant) const
{
    const int32_t count = model.PieceCount();
    std::vector<int32_t> pieceOf(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        const double x = xy[2 * static_cast<size_t>(j)], y = xy[2 * static_cast<size_t>(j) + 1];
        pieceOf[j] = tolerant ? MappingPiece(x, y) : TakingPiece(x, y);
    }
    // The class's order: pieces 1 onwards ascending, piece 0 last, each piece's points in
    // ascending input order; one key holds both.
    std::vector<uint64_t> keys(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        const uint64_t rank = pieceOf[j] == 0 ? static_cast<uint64_t>(count) : static_cast<uint64_t>(pieceOf[j]);
        keys[j] = rank << 32 | static_cast<uint32_t>(j);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        order[k] = static_cast<int32_t>(keys[k] & 0xffffffffu);
    }
    for (int32_t start = 0; start < n;) {
        const int32_t piece = pieceOf[order[start]];
        int32_t end = start + 1;
        while (end < n && pieceOf[order[end]] == piece) {
            ++end;
        }
        MapGroup(piece, order.data() + start, end - start, xy);
        start = end;
    }
}

void HullTolerantMapping::MapThroughClass(int32_t n, double* xy) const
{
    const size_t doubles = 2 * static_cast<size_t>(n);
    const std::vector<double> input(xy, xy + doubles);
    Jerr_ErrorReport* report = nullptr;
    model.Transform(n, xy, nullptr, &report);
    ThrowIfReport(report, failure);
    if (reach <= 0) {
        return; // no piece to be near
    }
    // A point whose image is not piece 0's image of it was taken by a piece. The others may have
    // been taken by a piece that agrees with piece 0 there; the index tells.
    // Piece 0's images go part by part, so that they stay in cache until compared.
    const int32_t part = std::min(n, kClassRouteLeast);
    std::vector<int32_t> places(static_cast<size_t>(part));
    std::iota(places.begin(), places.end(), 0);
    std::vector<double> pieceZero(2 * static_cast<size_t>(part));
    std::vector<uint64_t> keys; // (piece << 32) | point, for the points that go elsewhere
    for (int32_t j = 0; j < n; ++j) {
        const size_t at = 2 * static_cast<size_t>(j);
        const size_t local = 2 * static_cast<size_t>(j % part);
        if (local == 0) {
            const int32_t m = std::min(part, n - j);
            std::copy(input.begin() + static_cast<ptrdiff_t>(at), input.begin() + static_cast<ptrdiff_t>(at + 2 * m),
                      pieceZero.begin());
            MapGroup(0, places.data(), m, pieceZero.data());
        }
        if (!SameImage(xy[at], pieceZero[local]) || !SameImage(xy[at + 1], pieceZero[local + 1])) {
            continue;
        }
        const double x = input[at], y = input[at + 1];
        if (TakingPiece(x, y) != 0) {
            continue;
        }
        const int32_t near = PieceForUntaken(x, y);
        if (near != 0) {
            keys.push_back(static_cast<uint64_t>(near) << 32 | static_cast<uint32_t>(j));
        }
    }
    std::sort(keys.begin(), keys.end());
    std::vector<int32_t> order(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        order[k] = static_cast<int32_t>(keys[k] & 0xffffffffu);
    }
    std::vector<double> remapped(input);
    for (size_t start = 0; start < keys.size();) {
        const int32_t piece = static_cast<int32_t>(keys[start] >> 32);
        size_t end = start + 1;
        while (end < keys.size() && static_cast<int32_t>(keys[end] >> 32) == piece) {
            ++end;
        }
        MapGroup(piece, order.data() + start, static_cast<int32_t>(end - start), remapped.data());
        for (size_t k = start; k < end; ++k) {
            const size_t at = 2 * static_cast<size_t>(order[k]);
            xy[at] = remapped[at];
            xy[at + 1] = remapped[at + 1];
        }
        start = end;
    }
}

} // namespace piecewise::kit
