#include "piecewise/PieceGrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "hostkit/jmos.h"
#include "piecewise/PieceBox.h"

namespace piecewise {
namespace {

// About this many cells for each piece of a run: a triangle of a triangulation then reaches a
// few cells and a cell lists a few pieces.
constexpr int64_t kCellsPerPiece = 2;
// From this many pieces on, a run's boxes and regions no longer stay in cache while the points
// of a batch larger than one block pass in input order; the points then go cell after cell.
// (A batch of one block, such as a raster window's, is mostly in spatial order already.)
constexpr int64_t kOrderFrom = 1024;
// Regions whose vertices are fetched ahead while the boxes are taken.
constexpr int64_t kRegionsAhead = 8;
// Points ordered by cell at a time: 1 MB of input, which stays in cache while it is read.
constexpr int64_t kBlock = 65536;

struct GridPiece {
    PieceBox box;
    const Jmos_PolygonRecord* outline; // borrowed from the piece's source region
    int32_t usable;                    // 0 for a piece that takes no point
    int32_t wide;                      // 1 when a bound is not finite: listed in every cell
};

// Maps a coordinate to a cell number. The map never decreases, so a coordinate inside a box lands
// in a cell between those of the box's bounds; anything off the grid (or NaN) is clamped.
struct Axis {
    double origin = 0.0;
    double scale = 0.0;
    int32_t cells = 1;

    int32_t CellOf(double v) const
    {
        const double t = (v - origin) * scale;
        if (!(t > 0.0)) {
            return 0;
        }
        if (t >= static_cast<double>(cells)) {
            return cells - 1;
        }
        return static_cast<int32_t>(t);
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
};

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

CellRange RangeOf(const GridPiece& piece, const Axis& ax, const Axis& ay)
{
    if (piece.wide != 0) {
        return {0, ax.cells - 1, 0, ay.cells - 1};
    }
    return {ax.CellOf(piece.box.minX), ax.CellOf(piece.box.maxX), ay.CellOf(piece.box.minY),
            ay.CellOf(piece.box.maxY)};
}

// Entries the grid needs, or limit + 1 as soon as it needs more than limit.
int64_t EntriesNeeded(const GridPiece* run, int64_t size, const Axis& ax, const Axis& ay, int64_t limit)
{
    int64_t entries = 0;
    for (int64_t p = 0; p < size; ++p) {
        if (run[p].usable == 0) {
            continue;
        }
        const CellRange r = RangeOf(run[p], ax, ay);
        entries += static_cast<int64_t>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
        if (entries > limit) {
            return limit + 1;
        }
    }
    return entries;
}

// Compressed cell lists: the pieces of cell c are entries[starts[c]] to entries[starts[c + 1] - 1],
// in ascending order since pieces are entered in that order.
void BuildCells(const GridPiece* run, int64_t size, const Axis& ax, const Axis& ay, int32_t* starts, int32_t* entries)
{
    const int32_t cells = ax.cells * ay.cells;
    std::fill(starts, starts + cells + 1, 0);
    for (int64_t p = 0; p < size; ++p) {
        if (run[p].usable == 0) {
            continue;
        }
        const CellRange r = RangeOf(run[p], ax, ay);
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
        if (run[p].usable == 0) {
            continue;
        }
        const CellRange r = RangeOf(run[p], ax, ay);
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

// Tests the point against piece p of the run; true when the piece takes it.
inline bool Takes(const GridPiece& piece, double x, double y)
{
    if (OutsideBox(piece.box, x, y)) {
        return false;
    }
    const double point[2] = {x, y};
    return jmos_PointInsidePoly(point, piece.outline) != 0;
}

// Tests point j against the run's pieces listed in its cell, in ascending order.
inline void LocateInCell(const GridPiece* run, const int32_t* starts, const int32_t* entries, int32_t cell,
                         int32_t first, double x, double y, int32_t& pieceOf)
{
    for (int32_t k = starts[cell]; k < starts[cell + 1]; ++k) {
        const int32_t p = entries[k];
        if (Takes(run[p], x, y)) {
            pieceOf = first + p;
            return;
        }
    }
}

// A NaN point lies in no cell but may pass many boxes: it is tried against every piece.
inline void LocateEverywhere(const GridPiece* run, int64_t size, int32_t first, double x, double y, int32_t& pieceOf)
{
    for (int64_t p = 0; p < size; ++p) {
        if (run[p].usable != 0 && Takes(run[p], x, y)) {
            pieceOf = first + static_cast<int32_t>(p);
            return;
        }
    }
}

} // namespace

bool PieceGridFits(int32_t n)
{
    // One piece and one cell must fit besides the cell starts.
    return n >= 4 && static_cast<int64_t>(sizeof(GridPiece)) + 8 <= 16 * static_cast<int64_t>(n);
}

void FindPieces(const PieceSet& pieces, int32_t n, const double* input, double* gather, int32_t* indexList,
                int32_t* pieceOf)
{
    // The gather buffer holds the run's boxes and the cell starts, and where they leave room the
    // points ordered by cell, so that a cell's pieces stay in cache while its points are tested;
    // the index list holds the cells' entries.
    const int64_t bytes = 16 * static_cast<int64_t>(n);
    const int64_t perPiece = static_cast<int64_t>(sizeof(GridPiece)) + 8 * kCellsPerPiece;
    const int64_t orderBytes = 4 * std::min<int64_t>(n, kBlock) + 16;
    const int64_t roomForRun = bytes > orderBytes + perPiece ? (bytes - orderBytes) / perPiece : (bytes - 8) / perPiece;
    const int64_t longestRun = std::max<int64_t>(1, std::min<int64_t>(n / 4, roomForRun));

    for (int32_t first = 1; first < pieces.count;) {
        const int64_t size = std::min<int64_t>(pieces.count - first, longestRun);
        GridPiece* run = reinterpret_cast<GridPiece*>(gather);
        Extent extent;
        int64_t usable = 0;
        for (int64_t p = 0; p < size; ++p) {
            // The regions lie all over the heap: fetch a few ahead, records first, then vertices.
            if (p + 2 * kRegionsAhead < size) {
                __builtin_prefetch(pieces.sourceRegions[first + p + 2 * kRegionsAhead]);
            }
            if (p + kRegionsAhead < size) {
                const Jmos_Region* ahead = pieces.sourceRegions[first + p + kRegionsAhead];
                if (ahead != nullptr) {
                    __builtin_prefetch(ahead->vertices);
                }
            }
            const Jmos_Region* region = pieces.sourceRegions[first + p];
            GridPiece& piece = run[p];
            piece.usable = HasBox(region) ? 1 : 0;
            if (piece.usable == 0) {
                continue;
            }
            ++usable;
            piece.box = BoxOf(region);
            piece.outline = OutlineOf(region);
            const bool finite = std::isfinite(piece.box.minX) && std::isfinite(piece.box.maxX) &&
                                std::isfinite(piece.box.minY) && std::isfinite(piece.box.maxY);
            piece.wide = finite ? 0 : 1;
            if (finite) {
                extent.Add(piece.box);
            }
        }
        if (usable == 0) {
            first += static_cast<int32_t>(size);
            continue;
        }

        int32_t* starts = reinterpret_cast<int32_t*>(run + size);
        const int64_t intsLeft = (bytes - size * static_cast<int64_t>(sizeof(GridPiece))) / 4;
        const int64_t maxCells = intsLeft - 1;
        int64_t target = std::max<int64_t>(1, std::min(usable * kCellsPerPiece, maxCells));
        Axis ax;
        Axis ay;
        for (;;) {
            PlanAxes(extent, target, ax, ay);
            if (EntriesNeeded(run, size, ax, ay, n) <= n || target == 1) {
                break;
            }
            target /= 2;
        }
        BuildCells(run, size, ax, ay, starts, indexList);
        const int32_t cells = ax.cells * ay.cells;
        auto cellOf = [&ax, &ay](double x, double y) { return ay.CellOf(y) * ax.cells + ax.CellOf(x); };

        const int64_t block = std::min<int64_t>(n, kBlock);
        if (size < kOrderFrom || n <= kBlock || 2 * static_cast<int64_t>(cells + 1) + block > intsLeft) {
            // Few pieces stay in cache anyway, and without room the points cannot be ordered:
            // take them in input order.
            for (int32_t j = 0; j < n; ++j) {
                if (pieceOf[j] != 0) {
                    continue;
                }
                const double x = input[2 * static_cast<int64_t>(j)];
                const double y = input[2 * static_cast<int64_t>(j) + 1];
                if (std::isnan(x) || std::isnan(y)) {
                    LocateEverywhere(run, size, first, x, y, pieceOf[j]);
                } else {
                    LocateInCell(run, starts, indexList, cellOf(x, y), first, x, y, pieceOf[j]);
                }
            }
            first += static_cast<int32_t>(size);
            continue;
        }

        // Block after block of input, a counting sort of the untaken points by cell; a block is
        // small enough for its points to stay in cache while they are read in cell order.
        int32_t* pointStarts = starts + cells + 1;
        int32_t* order = pointStarts + cells + 1;
        for (int32_t blockStart = 0; blockStart < n; blockStart += block) {
            const int32_t blockEnd = static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(blockStart) + block));
            std::fill(pointStarts, pointStarts + cells + 1, 0);
            for (int32_t j = blockStart; j < blockEnd; ++j) {
                if (pieceOf[j] != 0) {
                    continue;
                }
                const double x = input[2 * static_cast<int64_t>(j)];
                const double y = input[2 * static_cast<int64_t>(j) + 1];
                if (std::isnan(x) || std::isnan(y)) {
                    LocateEverywhere(run, size, first, x, y, pieceOf[j]);
                    continue;
                }
                ++pointStarts[cellOf(x, y) + 1];
            }
            for (int32_t c = 0; c < cells; ++c) {
                pointStarts[c + 1] += pointStarts[c];
            }
            const int32_t ordered = pointStarts[cells];
            for (int32_t j = blockStart; j < blockEnd; ++j) {
                const double x = input[2 * static_cast<int64_t>(j)];
                const double y = input[2 * static_cast<int64_t>(j) + 1];
                if (pieceOf[j] != 0 || std::isnan(x) || std::isnan(y)) {
                    continue;
                }
                order[pointStarts[cellOf(x, y)]++] = j;
            }
            for (int32_t q = 0; q < ordered; ++q) {
                const int32_t j = order[q];
                const double x = input[2 * static_cast<int64_t>(j)];
                const double y = input[2 * static_cast<int64_t>(j) + 1];
                LocateInCell(run, starts, indexList, cellOf(x, y), first, x, y, pieceOf[j]);
            }
        }
        first += static_cast<int32_t>(size);
    }
}

} // namespace piecewise
