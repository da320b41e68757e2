#include "PieceGrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <new>

#include "hostkit/jmos.h"
#include "PieceBox.h"
#include "PieceTriangle.h"

namespace piecewise {
namespace {

// At least this many cells for each piece of a run: a triangle of a triangulation then reaches a
// few cells and a cell lists a few pieces.
constexpr int64_t kCellsPerPiece = 2;
// Up to this many cells for each piece of a small run, and no more cells than a sixteenth of
// the points: most cells then lie wholly inside one piece and need no region test, the others'
// box tests hardly ever fail, and building the grid stays cheap beside locating the points.
constexpr int64_t kFineCellsPerPiece = 4096;
constexpr int64_t kPointsPerCell = 16;
// From this many cells for each piece on, cells are looked at for lying inside one piece: with
// fewer, a cell is hardly ever smaller than the piece it would have to lie in.
constexpr int64_t kSureCellsPerPiece = 8;
// From this many pieces in a run on, their boxes and regions no longer stay in cache while the
// points pass in input order; the points then go cell after cell, so that each cell's pieces are
// fetched once for all its points. A batch of up to kSpatialBatch points (a raster window's) is
// mostly in spatial order already and is taken as it comes.
constexpr int64_t kOrderFrom = 1024;
constexpr int32_t kSpatialBatch = 65536;
// Points fetched ahead while they are read in cell order, all over the input.
constexpr int32_t kPointsAhead = 16;

// A piece of a run: one whose box meets the points.
struct GridPiece {
    PieceBox box;
    const Jmos_PolygonRecord* outline; // borrowed from the piece's source region
    int32_t piece;                     // its number in the model
};

// The pieces of a run as they lie at the front of the scratch block, each made in its own place.
// Small enough to be handed around by value, so that the locating loops keep it in a register.
class RunPieces {
public:
    static constexpr int64_t kPieceBytes = sizeof(GridPiece);

    explicit RunPieces(const unsigned char* front)
        : front_(front)
    {}
    const GridPiece& Piece(int64_t p) const
    {
        return *std::launder(reinterpret_cast<const GridPiece*>(front_ + p * kPieceBytes));
    }

private:
    const unsigned char* front_;
};

// The grid's places in the scratch block, as byte offsets from its start: the run's pieces at the
// front, then the cell starts, then (when the points go cell by cell) the point starts and the
// point order. Every array is made in its place before it is used, so that no byte is read as
// another type than the one it was last made as, and every place is checked against the block
// where it is worked out.
class GridScratch {
public:
    static constexpr int64_t kPieceBytes = RunPieces::kPieceBytes;
    static constexpr int64_t kEntryBytes = sizeof(int32_t);
    static constexpr int64_t kRunAt = 0;
    static_assert(alignof(GridPiece) % alignof(int32_t) == 0 && kPieceBytes % alignof(GridPiece) == 0,
                  "the cell starts may follow any number of pieces");

    GridScratch(void* block, int64_t bytes)
        : block_(static_cast<unsigned char*>(block))
        , bytes_(bytes)
    {}

    int64_t Bytes() const { return bytes_; }

    // Where each array begins for a run of `size` pieces over `cells` cells.
    static int64_t StartsAt(int64_t size) { return kRunAt + size * kPieceBytes; }
    static int64_t PointStartsAt(int64_t size, int64_t cells) { return StartsAt(size) + (cells + 1) * kEntryBytes; }
    static int64_t OrderAt(int64_t size, int64_t cells)
    {
        return PointStartsAt(size, cells) + (cells + 1) * kEntryBytes;
    }

    // Entries that fit behind a run of `size` pieces.
    int64_t EntriesAfterRun(int64_t size) const { return (bytes_ - StartsAt(size)) / kEntryBytes; }

    // Makes piece p of the run in its place; false when the place lies outside the block.
    bool PutPiece(int64_t p, const GridPiece& piece)
    {
        if (StartsAt(p + 1) > bytes_) {
            return false;
        }
        ::new (static_cast<void*>(block_ + kRunAt + p * kPieceBytes)) GridPiece(piece);
        return true;
    }
    RunPieces Run() const { return RunPieces(block_ + kRunAt); }

    // Makes an array of count entries at byte offset `at`; null when it does not lie in the block.
    int32_t* MakeEntries(int64_t at, int64_t count)
    {
        if (at < 0 || count < 0 || at % kEntryBytes != 0 || at + count * kEntryBytes > bytes_) {
            return nullptr;
        }
        return ::new (static_cast<void*>(block_ + at)) int32_t[static_cast<std::size_t>(count)];
    }

private:
    unsigned char* block_;
    int64_t bytes_;
};

// Maps a coordinate to a cell number. The map never decreases, so a coordinate inside a box lands
// in a cell between those of the box's bounds; anything off the grid (or NaN) is clamped.
struct Axis {
    double origin = 0.0;
    double scale = 0.0;
    int32_t cells = 1;

    // Clamped without a branch: the comparison puts NaN at 0.
    int32_t CellOf(double v) const
    {
        const double t = (v - origin) * scale;
        const double low = t > 0.0 ? t : 0.0;
        const double last = static_cast<double>(cells - 1);
        return static_cast<int32_t>(low < last ? low : last);
    }
};

Axis MakeAxis(double low, double high, int64_t cells)
{
    Axis axis;
    const double extent = high - low;
    if (cells < 2 || !(extent > 0.0) || !std::isfinite(extent)) {
        axis.origin = std::isfinite(low) ? low : 0.0;
        return axis;
    }
    axis.origin = low;
    axis.scale = static_cast<double>(cells) / extent;
    axis.cells = static_cast<int32_t>(cells);
    if (!std::isfinite(axis.scale)) {
        axis.scale = 0.0;
        axis.cells = 1;
    }
    return axis;
}

struct Extent {
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
    bool any = false;

    void Add(const PieceBox& box)
    {
        if (!any) {
            minX = box.minX;
            maxX = box.maxX;
            minY = box.minY;
            maxY = box.maxY;
            any = true;
            return;
        }
        minX = std::min(minX, box.minX);
        maxX = std::max(maxX, box.maxX);
        minY = std::min(minY, box.minY);
        maxY = std::max(maxY, box.maxY);
    }

    // Keeps only what lies within `within`.
    void ClipTo(const Extent& within)
    {
        minX = std::max(minX, within.minX);
        maxX = std::min(maxX, within.maxX);
        minY = std::max(minY, within.minY);
        maxY = std::min(maxY, within.maxY);
        any = any && minX <= maxX && minY <= maxY;
    }
};

// A box that holds every point without NaN (infinite ones included), in one branch-free pass:
// each axis ignores NaN on its own, which can only widen the box. anyNaN tells whether some
// point has a NaN coordinate.
Extent ExtentOfPoints(int32_t n, const double* input, bool& anyNaN)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double minX = kInf;
    double maxX = -kInf;
    double minY = kInf;
    double maxY = -kInf;
    bool nan = false;
    for (int32_t j = 0; j < n; ++j) {
        const double x = input[2 * static_cast<int64_t>(j)];
        const double y = input[2 * static_cast<int64_t>(j) + 1];
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
        nan |= (x != x) | (y != y);
    }
    anyNaN = nan;
    Extent extent;
    extent.minX = minX;
    extent.maxX = maxX;
    extent.minY = minY;
    extent.maxY = maxY;
    extent.any = minX <= maxX && minY <= maxY;
    return extent;
}

// True when no point of the extent lies in the box by the box test's own comparisons, so that
// the piece's region is never tested for any point but a NaN one. A NaN bound is never apart.
bool Apart(const PieceBox& box, const Extent& points)
{
    return !points.any || box.minX > points.maxX || points.minX > box.maxX || box.minY > points.maxY ||
           points.minY > box.maxY;
}

bool IsFinite(const PieceBox& box)
{
    return std::isfinite(box.minX) && std::isfinite(box.maxX) && std::isfinite(box.minY) && std::isfinite(box.maxY);
}

// Cells of about square shape over the extent, target cells in all.
void PlanAxes(const Extent& extent, int64_t target, Axis& ax, Axis& ay)
{
    const double w = extent.maxX - extent.minX;
    const double h = extent.maxY - extent.minY;
    const bool spreadX = w > 0.0 && std::isfinite(w);
    const bool spreadY = h > 0.0 && std::isfinite(h);
    int64_t nx = 1;
    int64_t ny = 1;
    if (spreadX && spreadY) {
        const double across = std::sqrt(static_cast<double>(target)) * std::sqrt(w) / std::sqrt(h);
        nx = across < static_cast<double>(target) ? std::max<int64_t>(1, std::llround(across)) : target;
        ny = std::max<int64_t>(1, target / nx);
    } else if (spreadX) {
        nx = target;
    } else if (spreadY) {
        ny = target;
    }
    ax = MakeAxis(extent.minX, extent.maxX, nx);
    ay = MakeAxis(extent.minY, extent.maxY, ny);
}

struct CellRange {
    int32_t x0, x1, y0, y1;
};

// A piece with a bound that is not finite (a NaN one leaves its axis unbounded) is listed in
// every cell.
CellRange RangeOf(const GridPiece& piece, const Axis& ax, const Axis& ay)
{
    if (!IsFinite(piece.box)) {
        return {0, ax.cells - 1, 0, ay.cells - 1};
    }
    return {ax.CellOf(piece.box.minX), ax.CellOf(piece.box.maxX), ay.CellOf(piece.box.minY), ay.CellOf(piece.box.maxY)};
}

// Entries the grid needs, or limit + 1 as soon as it needs more than limit.
int64_t EntriesNeeded(RunPieces run, int64_t size, const Axis& ax, const Axis& ay, int64_t limit)
{
    int64_t entries = 0;
    for (int64_t p = 0; p < size; ++p) {
        const CellRange r = RangeOf(run.Piece(p), ax, ay);
        entries += static_cast<int64_t>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
        if (entries > limit) {
            return limit + 1;
        }
    }
    return entries;
}

// Compressed cell lists: the pieces of cell c are entries[starts[c]] to entries[starts[c + 1] - 1],
// in ascending order since pieces are entered in that order.
void BuildCells(RunPieces run, int64_t size, const Axis& ax, const Axis& ay, int32_t* starts, int32_t* entries)
{
    const int32_t cells = ax.cells * ay.cells;
    std::fill(starts, starts + cells + 1, 0);
    for (int64_t p = 0; p < size; ++p) {
        const CellRange r = RangeOf(run.Piece(p), ax, ay);
        for (int32_t cy = r.y0; cy <= r.y1; ++cy) {
            for (int32_t cx = r.x0; cx <= r.x1; ++cx) {
                ++starts[cy * ax.cells + cx + 1];
            }
        }
    }
    for (int32_t c = 0; c < cells; ++c) {
        starts[c + 1] += starts[c];
    }
    for (int64_t p = 0; p < size; ++p) {
        const CellRange r = RangeOf(run.Piece(p), ax, ay);
        for (int32_t cy = r.y0; cy <= r.y1; ++cy) {
            for (int32_t cx = r.x0; cx <= r.x1; ++cx) {
                entries[starts[cy * ax.cells + cx]++] = static_cast<int32_t>(p);
            }
        }
    }
    // Each start now holds the next cell's start: shift them back into place.
    for (int32_t c = cells; c > 0; --c) {
        starts[c] = starts[c - 1];
    }
    starts[0] = 0;
}

// Tests the point against one piece; true when the piece takes it.
inline bool Takes(const PieceBox& box, const Jmos_PolygonRecord* outline, double x, double y)
{
    if (OutsideBox(box, x, y)) {
        return false;
    }
    const double point[2] = {x, y};
    return jmos_PointInsidePoly(point, outline) != 0;
}

// A NaN point lies in no cell but passes every box: it is tried against every piece in order.
void LocateNaNPoints(const PieceSet& pieces, int32_t n, const double* input, int32_t* pieceOf)
{
    for (int32_t j = 0; j < n; ++j) {
        const double x = input[2 * static_cast<int64_t>(j)];
        const double y = input[2 * static_cast<int64_t>(j) + 1];
        if (!std::isnan(x) && !std::isnan(y)) {
            continue;
        }
        for (int32_t i = 1; i < pieces.count; ++i) {
            const Jmos_Region* region = pieces.sourceRegions[i];
            if (HasBox(region) && Takes(BoxOf(region), OutlineOf(region), x, y)) {
                pieceOf[j] = i;
                break;
            }
        }
    }
}

// Takes the boxes of the pieces from `first` on, and keeps in the run those whose box meets the
// points, until the run holds `capacity` pieces. Returns the run's size; `next` is the first
// piece not looked at, and `extent` that of the run's finite boxes, clipped to the points.
int64_t TakeBoxes(const PieceSet& pieces, int32_t first, const Extent& points, int64_t capacity, GridScratch& scratch,
                  int32_t& next, Extent& extent)
{
    extent = Extent{};
    int64_t size = 0;
    int32_t i = first;
    for (; i < pieces.count && size < capacity; ++i) {
        FetchRegionAhead(pieces.sourceRegions, i, pieces.count);
        const Jmos_Region* region = pieces.sourceRegions[i];
        if (!HasBox(region)) {
            continue;
        }
        const PieceBox box = BoxOf(region);
        if (Apart(box, points)) {
            continue;
        }
        if (!scratch.PutPiece(size, GridPiece{box, OutlineOf(region), i})) {
            break;
        }
        ++size;
        if (IsFinite(box)) {
            extent.Add(box);
        }
    }
    next = i;
    if (!extent.any) {
        // Only boxes without finite bounds: one cell holds them all.
        extent = points;
    }
    extent.ClipTo(points);
    return size;
}

// The coordinates that the axis maps to cell c, widened on both sides by far more than the
// rounding of CellOf and of this sum can move them. Only for a cell that is not the first or the
// last: those also take every coordinate clamped into them.
void CellSpan(const Axis& axis, int32_t c, double& low, double& high)
{
    constexpr double kCellSlack = 1e-6;
    constexpr double kRelativeSlack = 1e-12;
    const double width = 1.0 / axis.scale;
    const double pad = kRelativeSlack * (std::fabs(axis.origin) + static_cast<double>(axis.cells) * width);
    low = axis.origin + (static_cast<double>(c) - kCellSlack) * width - pad;
    high = axis.origin + (static_cast<double>(c) + 1.0 + kCellSlack) * width + pad;
}

// True when (rx, ry) lies on the inner side of the edge p to q of a triangle of orientation
// `turn`, clear of it by far more than the rounding of the cross product.
inline bool ClearlyInside(double px, double py, double qx, double qy, double rx, double ry, double turn)
{
    constexpr double kRelativeMargin = 1e-12;
    const double ex = qx - px;
    const double ey = qy - py;
    const double dx = rx - px;
    const double dy = ry - py;
    const double cross = ex * dy - ey * dx;
    const double margin = kRelativeMargin * (std::fabs(ex) + std::fabs(ey)) * (std::fabs(dx) + std::fabs(dy));
    return turn > 0.0 ? cross > margin : -cross > margin;
}

// A rectangle given by its bounds.
struct CellRectangle {
    double minX, maxX, minY, maxY;
};

// True when every corner of the rectangle lies on the inner side of edge k of the triangle
// (or on the outer side, for `outer`), clear of it by far more than rounding can move them.
bool CornersClearOfEdge(const double (&v)[6], double turn, int k, const CellRectangle& r, bool outer)
{
    const int l = (k + 1) % 3;
    const double side = outer ? -turn : turn;
    const double corners[4][2] = {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}};
    for (const auto& corner : corners) {
        if (!ClearlyInside(v[2 * k], v[2 * k + 1], v[2 * l], v[2 * l + 1], corner[0], corner[1], side)) {
            return false;
        }
    }
    return true;
}

// A piece's triangle outline as TriangleOf gives it; `triangle` is false for any other outline.
struct PieceTriangle {
    double v[6];
    double turn;
    bool triangle;
};

// The triangles of the pieces last looked at, by their place in the run: the cells of a row
// mostly ask after the same few pieces.
class TriangleCache {
public:
    TriangleCache() { std::fill(std::begin(places_), std::end(places_), -1); }

    const PieceTriangle& Of(RunPieces run, int32_t place)
    {
        const auto slot = static_cast<size_t>(place) % kSlots;
        if (places_[slot] != place) {
            places_[slot] = place;
            PieceTriangle& t = triangles_[slot];
            t.triangle = TriangleOf(run.Piece(place).outline, t.v, t.turn);
        }
        return triangles_[slot];
    }

private:
    static constexpr size_t kSlots = 16;
    int32_t places_[kSlots];
    PieceTriangle triangles_[kSlots];
};

// True when the piece takes every point of the rectangle: it lies in the open triangle outline,
// and within the piece's box, by margins that no rounding closes, so that the box test lets every
// point through and the host's closed test takes it. Only triangle outlines are judged.
bool TakesWholeRectangle(const GridPiece& piece, const PieceTriangle& t, const CellRectangle& r)
{
    if (!t.triangle || !(piece.box.minX <= r.minX && r.maxX <= piece.box.maxX && piece.box.minY <= r.minY &&
                         r.maxY <= piece.box.maxY)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        if (!CornersClearOfEdge(t.v, t.turn, k, r, false)) {
            return false;
        }
    }
    return true;
}

// True when the rectangle lies clear of the piece's box: the box test turns away every point.
bool ClearOfBox(const GridPiece& piece, const CellRectangle& r)
{
    return piece.box.minX > r.maxX || r.minX > piece.box.maxX || piece.box.minY > r.maxY || r.minY > piece.box.maxY;
}

// True when a triangle outline has the rectangle wholly beyond one of its edges.
bool BeyondAnEdge(const PieceTriangle& t, const CellRectangle& r)
{
    if (!t.triangle) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        if (CornersClearOfEdge(t.v, t.turn, k, r, true)) {
            return true;
        }
    }
    return false;
}

// Marks a cell sure when one of its listed pieces takes every coordinate that lands in it and
// each piece listed before that one takes none: the tests in ascending order would give every
// point there to that piece. The mark replaces the cell's first entry by the complement
// (negative) of the piece's number in the model; the rest of the cell's list is then not read.
void MarkSureCells(RunPieces run, int64_t size, const Axis& ax, const Axis& ay, const int32_t* starts, int32_t* entries)
{
    if (static_cast<int64_t>(ax.cells) * ay.cells < kSureCellsPerPiece * size) {
        return; // cells about as large as the pieces: hardly one lies inside a piece
    }
    TriangleCache triangles;
    for (int32_t cy = 1; cy + 1 < ay.cells; ++cy) {
        CellRectangle r{};
        CellSpan(ay, cy, r.minY, r.maxY);
        for (int32_t cx = 1; cx + 1 < ax.cells; ++cx) {
            const int32_t cell = cy * ax.cells + cx;
            CellSpan(ax, cx, r.minX, r.maxX);
            for (int32_t e = starts[cell]; e < starts[cell + 1]; ++e) {
                const GridPiece& piece = run.Piece(entries[e]);
                if (ClearOfBox(piece, r)) {
                    continue;
                }
                const PieceTriangle& t = triangles.Of(run, entries[e]);
                if (TakesWholeRectangle(piece, t, r)) {
                    entries[starts[cell]] = ~piece.piece;
                    break;
                }
                if (!BeyondAnEdge(t, r)) {
                    break;
                }
            }
        }
    }
}

struct Grid {
    Axis ax;
    Axis ay;
    const int32_t* starts;  // cells + 1 entries
    const int32_t* entries; // the run's pieces listed in each cell

    int32_t Cells() const { return ax.cells * ay.cells; }
    int32_t CellOf(double x, double y) const { return ay.CellOf(y) * ax.cells + ax.CellOf(x); }
};

// Tests a point without NaN against the run's pieces listed in one cell, in ascending order. A
// cell marked sure (see MarkSureCells) gives the piece its mark names, without a test.
inline void LocateInCell(RunPieces run, const int32_t* first, const int32_t* end, double x, double y, int32_t& pieceOf)
{
    if (first != end && *first < 0) {
        pieceOf = ~*first;
        return;
    }
    for (const int32_t* entry = first; entry != end; ++entry) {
        const GridPiece& piece = run.Piece(*entry);
        if (Takes(piece.box, piece.outline, x, y)) {
            pieceOf = piece.piece;
            return;
        }
    }
}

// Untaken and without NaN: NaN points have been located already.
inline bool Untaken(const double* input, const int32_t* pieceOf, int32_t j)
{
    return pieceOf[j] == 0 && !std::isnan(input[2 * static_cast<int64_t>(j)]) &&
           !std::isnan(input[2 * static_cast<int64_t>(j) + 1]);
}

[[gnu::cold]] void LocateAgainstRun(RunPieces run, int64_t size, int32_t n, const double* input, int32_t* pieceOf)
{
    for (int32_t j = 0; j < n; ++j) {
        const double x = input[2 * static_cast<int64_t>(j)];
        const double y = input[2 * static_cast<int64_t>(j) + 1];
        for (int64_t p = 0; p < size && Untaken(input, pieceOf, j); ++p) {
            const GridPiece& piece = run.Piece(p);
            if (Takes(piece.box, piece.outline, x, y)) {
                pieceOf[j] = piece.piece;
            }
        }
    }
}

// Points are located this many at a time, in stages: their cells, then each cell's first entry,
// then the tests. The loads of a stage do not wait for one another, nor for a branch.
constexpr int32_t kStagePoints = 64;

[[gnu::noinline]] void LocateInInputOrder(RunPieces run, const Grid& grid, int32_t n, const double* input,
                                          int32_t* pieceOf)
{
    int32_t cells[kStagePoints];
    int32_t firsts[kStagePoints];
    for (int32_t base = 0; base < n; base += kStagePoints) {
        const int32_t count = std::min(kStagePoints, n - base);
        const double* points = input + 2 * static_cast<int64_t>(base);
        for (int32_t k = 0; k < count; ++k) {
            cells[k] = grid.CellOf(points[2 * k], points[2 * k + 1]);
        }
        for (int32_t k = 0; k < count; ++k) {
            // An empty cell reads entry 0 (the index list is never empty) and keeps 0.
            const int32_t start = grid.starts[cells[k]];
            const bool listed = start < grid.starts[cells[k] + 1];
            const int32_t first = grid.entries[listed ? start : 0];
            firsts[k] = listed ? first : 0;
        }
        for (int32_t k = 0; k < count; ++k) {
            const int32_t j = base + k;
            if (!Untaken(input, pieceOf, j)) {
                continue;
            }
            if (firsts[k] < 0) {
                pieceOf[j] = ~firsts[k];
                continue;
            }
            const int32_t cell = cells[k];
            LocateInCell(run, grid.entries + grid.starts[cell], grid.entries + grid.starts[cell + 1], points[2 * k],
                         points[2 * k + 1], pieceOf[j]);
        }
    }
}

// A counting sort of the untaken points by cell into `order` (room for n), then each cell's
// points while its pieces are in cache. pointStarts has room for cells + 1.
void LocateInCellOrder(RunPieces run, const Grid& grid, int32_t n, const double* input, int32_t* pieceOf,
                       int32_t* pointStarts, int32_t* order)
{
    const int32_t cells = grid.Cells();
    std::fill(pointStarts, pointStarts + cells + 1, 0);
    for (int32_t j = 0; j < n; ++j) {
        if (Untaken(input, pieceOf, j)) {
            ++pointStarts[grid.CellOf(input[2 * static_cast<int64_t>(j)], input[2 * static_cast<int64_t>(j) + 1]) + 1];
        }
    }
    for (int32_t c = 0; c < cells; ++c) {
        pointStarts[c + 1] += pointStarts[c];
    }
    const int32_t ordered = pointStarts[cells];
    for (int32_t j = 0; j < n; ++j) {
        if (Untaken(input, pieceOf, j)) {
            order[pointStarts[grid.CellOf(input[2 * static_cast<int64_t>(j)],
                                          input[2 * static_cast<int64_t>(j) + 1])]++] = j;
        }
    }
    // Each start has moved on to the next cell's: cell c's points end at pointStarts[c].
    int32_t q = 0;
    for (int32_t c = 0; c < cells; ++c) {
        const int32_t* first = grid.entries + grid.starts[c];
        const int32_t* end = grid.entries + grid.starts[c + 1];
        for (; q < pointStarts[c]; ++q) {
            if (q + kPointsAhead < ordered) {
                const int32_t ahead = order[q + kPointsAhead];
                __builtin_prefetch(input + 2 * static_cast<int64_t>(ahead));
                __builtin_prefetch(pieceOf + ahead, 1);
            }
            const int32_t j = order[q];
            LocateInCell(run, first, end, input[2 * static_cast<int64_t>(j)], input[2 * static_cast<int64_t>(j) + 1],
                         pieceOf[j]);
        }
    }
}

} // namespace

bool PieceGridFits(int32_t n)
{
    // One piece and one cell must fit besides the cell starts.
    return n >= 4 && GridScratch::StartsAt(1) + 2 * GridScratch::kEntryBytes <= ScratchBytes(n);
}

void FindPieces(const PieceSet& pieces, int32_t n, const double* input, void* scratch, int32_t* indexList,
                int32_t* pieceOf)
{
    // The scratch block holds the run's boxes and the cell starts, and where they leave room the
    // untaken points in cell order; the index list holds the cells' entries.
    const bool mayOrder = n > kSpatialBatch;
    GridScratch block(scratch, ScratchBytes(n));
    const int64_t bytes = block.Bytes();
    // A piece of a run takes its box and about kCellsPerPiece cell starts, twice when the points
    // are counted by cell too.
    const int64_t perPiece = GridScratch::kPieceBytes + GridScratch::kEntryBytes * kCellsPerPiece * (mayOrder ? 2 : 1);
    const int64_t orderBytes = mayOrder ? GridScratch::kEntryBytes * (static_cast<int64_t>(n) + 4) : 0;
    const int64_t room = bytes > orderBytes + perPiece + 8 ? bytes - orderBytes - 8 : bytes - 8;
    // Every piece of a run needs at least one entry in the index list.
    const int64_t capacity = std::max<int64_t>(1, std::min<int64_t>(n, room / perPiece));
    // Only pieces whose box meets the points enter a run: a batch over a small part of the model
    // (a raster window) gets a grid of its own part, with cells as fine as the pieces there.
    bool anyNaN = false;
    const Extent points = ExtentOfPoints(n, input, anyNaN);
    if (anyNaN) {
        LocateNaNPoints(pieces, n, input, pieceOf);
    }

    for (int32_t first = 1; first < pieces.count;) {
        Extent extent;
        int32_t next = first;
        const int64_t size = TakeBoxes(pieces, first, points, capacity, block, next, extent);
        first = next;
        if (size == 0) {
            continue;
        }
        const RunPieces run = block.Run();
        const int64_t intsLeft = block.EntriesAfterRun(size);
        const int64_t fine = std::max(size * kCellsPerPiece, std::min(size * kFineCellsPerPiece, n / kPointsPerCell));
        int64_t target = std::max<int64_t>(1, std::min(fine, intsLeft - 1));
        Grid grid{};
        for (;;) {
            PlanAxes(extent, target, grid.ax, grid.ay);
            if (EntriesNeeded(run, size, grid.ax, grid.ay, n) <= n || target == 1) {
                break;
            }
            target /= 2;
        }
        const int64_t cells = grid.Cells();
        int32_t* starts = block.MakeEntries(GridScratch::StartsAt(size), cells + 1);
        if (starts == nullptr) {
            // A run always leaves room for its cell starts; should it not, its pieces are tried
            // in turn, as the scan would.
            LocateAgainstRun(run, size, n, input, pieceOf);
            continue;
        }
        BuildCells(run, size, grid.ax, grid.ay, starts, indexList);
        MarkSureCells(run, size, grid.ax, grid.ay, starts, indexList);
        grid.starts = starts;
        grid.entries = indexList;

        int32_t* pointStarts = nullptr;
        int32_t* order = nullptr;
        if (mayOrder && size >= kOrderFrom) {
            pointStarts = block.MakeEntries(GridScratch::PointStartsAt(size, cells), cells + 1);
            order = block.MakeEntries(GridScratch::OrderAt(size, cells), n);
        }
        if (pointStarts != nullptr && order != nullptr) {
            LocateInCellOrder(run, grid, n, input, pieceOf, pointStarts, order);
        } else {
            LocateInInputOrder(run, grid, n, input, pieceOf);
        }
    }
}

} // namespace piecewise
