// Raster windows: every pixel through the appended affine, then one decision for the whole
// window from the first piece whose source region meets the window's rectangle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Failure.h"
#include "hostkit/jerr.h"
#include "hostkit/jfga.h"
#include "hostkit/jgda.h"
#include "hostkit/jmos.h"
#include "hostkit/jxfr.h"
#include "MatrixCopy.h"
#include "Messages.h"
#include "PieceBox.h"
#include "piecewise/PiecewiseXForm.h"
#include "PointBatch.h"
#include "RegionIsSame.h"
#include "Release.h"
#include "WindowSpans.h"

namespace piecewise {
namespace {

struct Rectangle {
    double minX;
    double maxX;
    double minY;
    double maxY;
};

// Each pixel's source point. The integer pixel numbers enter the affine unchanged (no half-pixel
// offset), and the sums run in exactly this order so that every host sees the same bits.
struct PixelAffine {
    const Jgda_Window& window;
    const double* a;

    double Column(int64_t c) const { return static_cast<double>(static_cast<int64_t>(window.firstColumn) + c); }
    double Row(int64_t r) const { return static_cast<double>(static_cast<int64_t>(window.firstRow) + r); }
    double X(double col, double rowX) const { return (col * a[0] + a[2]) + rowX; }
    double Y(double col, double rowY) const { return (col * a[3] + a[5]) + rowY; }
};

// Columns are taken this many at a time, their part of the sums computed once for every row.
constexpr int64_t kColumnRun = 512;

// The column part of each sum, for columns [first, first + count).
void ColumnSums(const PixelAffine& map, int64_t first, int64_t count, double* colX, double* colY)
{
    for (int64_t c = 0; c < count; ++c) {
        const double col = map.Column(first + c);
        colX[c] = col * map.a[0] + map.a[2];
        colY[c] = col * map.a[3] + map.a[5];
    }
}

// Hands each run of a row to `write(offset, count, colX, colY, rowX, rowY)`: pixel offset + c
// of the window (in row order) has the point (colX[c] + rowX, colY[c] + rowY).
template <typename Write>
void ForEachRun(const PixelAffine& map, Write&& write)
{
    const int64_t columns = map.window.columnCount;
    double colX[kColumnRun];
    double colY[kColumnRun];
    for (int64_t first = 0; first < columns; first += kColumnRun) {
        const int64_t count = std::min(kColumnRun, columns - first);
        ColumnSums(map, first, count, colX, colY);
        for (int64_t row = 0; row < map.window.rowCount; ++row) {
            write(row * columns + first, count, colX, colY, map.Row(row) * map.a[1], map.Row(row) * map.a[4]);
        }
    }
}

// The points as pairs into `points`.
void MapPixels(const PixelAffine& map, double* points)
{
    ForEachRun(
        map, [points](int64_t offset, int64_t count, const double* colX, const double* colY, double rowX, double rowY) {
            double* out = points + 2 * offset;
            for (int64_t c = 0; c < count; ++c) {
                out[2 * c] = colX[c] + rowX;
                out[2 * c + 1] = colY[c] + rowY;
            }
        });
}

// The same points straight into a packed matrix's rows.
void MapPixelsIntoRows(const PixelAffine& map, double* xs, double* ys)
{
    ForEachRun(
        map, [xs, ys](int64_t offset, int64_t count, const double* colX, const double* colY, double rowX, double rowY) {
            double* __restrict x = xs + offset;
            double* __restrict y = ys + offset;
            for (int64_t c = 0; c < count; ++c) {
                x[c] = colX[c] + rowX;
                y[c] = colY[c] + rowY;
            }
        });
}

// The same, and the rectangle of them all: each bound is the last of the pixels in row order
// that the comparisons below select, NaN included.
Rectangle MapPixelsAndBounds(const PixelAffine& map, double* points)
{
    constexpr double kLargest = std::numeric_limits<double>::max();
    Rectangle r{kLargest, -kLargest, kLargest, -kLargest};
    const int64_t columns = map.window.columnCount;
    for (int64_t row = 0; row < map.window.rowCount; ++row) {
        const double rowX = map.Row(row) * map.a[1];
        const double rowY = map.Row(row) * map.a[4];
        double* out = points + 2 * row * columns;
        for (int64_t c = 0; c < columns; ++c) {
            const double x = map.X(map.Column(c), rowX);
            const double y = map.Y(map.Column(c), rowY);
            out[2 * c] = x;
            out[2 * c + 1] = y;
            r.minX = x > r.minX ? r.minX : x;
            r.maxX = r.maxX > x ? r.maxX : x;
            r.minY = y > r.minY ? r.minY : y;
            r.maxY = r.maxY > y ? r.maxY : y;
        }
    }
    return r;
}

// The bits that the comparisons of the pass over every pixel leave in a bound of value zero,
// whose sign may differ between pixels: on a tie they take the later pixel, so the bound is the
// last pixel in row order that has that value. A row whose two ends have one sign holds no zero.
double LastZero(const PixelAffine& map, bool alongX)
{
    const int64_t last = map.window.columnCount - 1;
    for (int64_t row = map.window.rowCount - 1; row >= 0; --row) {
        const double rowPart = map.Row(row) * (alongX ? map.a[1] : map.a[4]);
        auto at = [&](int64_t c) { return alongX ? map.X(map.Column(c), rowPart) : map.Y(map.Column(c), rowPart); };
        const double first = at(0);
        const double end = at(last);
        if ((first > 0.0 && end > 0.0) || (first < 0.0 && end < 0.0)) {
            continue;
        }
        for (int64_t c = last; c >= 0; --c) {
            const double v = at(c);
            if (v == 0.0) {
                return v;
            }
        }
    }
    return 0.0;
}

// Each sum of the map never decreases or never increases along a row and along a column, as
// does its rounding, so every point lies between the values at the four corners. Where those are
// finite no point is NaN, and the corners give each bound's value; only a zero can come in two
// signs, and its bits are looked up. False when the rectangle must come from the pass over
// every pixel.
bool RectangleFromCorners(const PixelAffine& map, Rectangle& rect)
{
    for (int k = 0; k < 6; ++k) {
        if (!std::isfinite(map.a[k])) {
            return false;
        }
    }
    const double cols[2] = {map.Column(0), map.Column(map.window.columnCount - 1)};
    const double rows[2] = {map.Row(0), map.Row(map.window.rowCount - 1)};
    bool first = true;
    for (double row : rows) {
        const double rowX = row * map.a[1];
        const double rowY = row * map.a[4];
        for (double col : cols) {
            const double parts[6] = {col * map.a[0] + map.a[2], col * map.a[3] + map.a[5], rowX, rowY,
                                     map.X(col, rowX),          map.Y(col, rowY)};
            for (double part : parts) {
                if (!std::isfinite(part)) {
                    return false;
                }
            }
            const double x = parts[4];
            const double y = parts[5];
            if (first) {
                rect = Rectangle{x, x, y, y};
                first = false;
            }
            rect.minX = std::min(rect.minX, x);
            rect.maxX = std::max(rect.maxX, x);
            rect.minY = std::min(rect.minY, y);
            rect.maxY = std::max(rect.maxY, y);
        }
    }
    for (double* bound : {&rect.minX, &rect.maxX}) {
        if (*bound == 0.0) {
            *bound = LastZero(map, true);
        }
    }
    for (double* bound : {&rect.minY, &rect.maxY}) {
        if (*bound == 0.0) {
            *bound = LastZero(map, false);
        }
    }
    return true;
}

// What one call holds; every pointer is owned by the call until the clean-up.
struct WindowCall {
    Jerr_ErrorReport** err; // the caller's, or null
    const PixelAffine& map;
    double* points;                       // the caller's buffer
    bool mapped = false;                  // whether it holds the affine-mapped points
    Jerr_ErrorReport* location = nullptr; // the report location
    Jfga_CoordBlock* block = nullptr;     // the window rectangle
    Jmos_Region* windowRegion = nullptr;  // made from the block
    Jmos_Region* intersection = nullptr;  // at most one at a time
};

// Every path that does not leave the images leaves the affine-mapped points.
void MapPoints(WindowCall& call)
{
    if (!call.mapped) {
        MapPixels(call.map, call.points);
        call.mapped = true;
    }
}

// Releases what the call made, in this order. The release of the block is the last host call
// that takes the report location, so it then drops whatever that holds.
void CleanUp(WindowCall& call)
{
    if (call.block != nullptr) {
        jfga_CoordBlockDelete(call.block, &call.location);
        call.block = nullptr;
    }
    DropReport(&call.location);
    if (call.windowRegion != nullptr) {
        jmos_RegionFree(call.windowRegion);
        call.windowRegion = nullptr;
    }
    if (call.intersection != nullptr) {
        jmos_RegionFree(call.intersection);
        call.intersection = nullptr;
    }
}

// False when the block has no matrix of four points to write into.
bool WriteRectangle(Jfga_CoordBlock* block, const Rectangle& rect)
{
    if (block->matrices == nullptr || block->matrices[0] == nullptr || block->matrices[0]->pointCount < 4) {
        return false;
    }
    Jgda_BaseData* m = block->matrices[0];
    const double corners[4][2] = {
        {rect.minX, rect.maxY}, {rect.minX, rect.minY}, {rect.maxX, rect.minY}, {rect.maxX, rect.maxY}};
    for (int k = 0; k < 4; ++k) {
        *detail::AtX(m, k) = corners[k][0];
        *detail::AtY(m, k) = corners[k][1];
    }
    return true;
}

// The matrix receives the affine-mapped points: from the buffer when it holds them already,
// else computed straight into the rows, which spares the buffer a pass.
void FillMatrix(WindowCall& call, Jgda_BaseData* matrix, int32_t pixels)
{
    if (call.mapped || !detail::IsPacked(matrix, pixels)) {
        MapPoints(call);
        CopyIntoMatrix(matrix, pixels, call.points, nullptr);
        return;
    }
    MapPixelsIntoRows(call.map, matrix->data, detail::AtY(matrix, 0));
}

// Every point of the window through one transform, in one call. False when a step failed and
// its report is made; the buffer then holds the affine-mapped points.
bool MapWholeWindow(WindowCall& call, const jxfr_XForm* xform, int32_t pixels)
{
    Jgda_BaseData* matrix = jgda_BaseDataCreate(2, pixels, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, &call.location);
    bool ok = false;
    if (call.location != nullptr || matrix == nullptr) {
        Fail(call.err, &call.location, names::kTransformWindow, messages::kNoMemory);
    } else {
        FillMatrix(call, matrix, pixels);
        const int32_t result = jxfr_Transform(xform, matrix, matrix, &call.location);
        if (call.location != nullptr || result != 0) {
            Fail(call.err, &call.location, names::kTransformWindow, messages::kTransformFailed);
        } else {
            CopyFromMatrix(matrix, pixels, call.points, nullptr);
            ok = true;
        }
    }
    ReleaseMatrix(&matrix); // on every path; what the release reports is not examined
    return ok;
}

} // namespace
} // namespace piecewise

void PiecewiseXForm::TransformWindow(Jgda_Window* window, double* points, Jerr_ErrorReport** err)
{
    using namespace piecewise;
    if (err != nullptr) {
        *err = nullptr;
    }
    if (window == nullptr || points == nullptr || window->columnCount < 1 || window->rowCount < 1) {
        return;
    }
    const PixelAffine map{*window, affine};
    WindowCall call{err, map, points};
    const int64_t pixelCount = static_cast<int64_t>(window->columnCount) * window->rowCount;
    if (pixelCount > std::numeric_limits<int32_t>::max()) {
        // The pixel count sizes one matrix and one batch, both counted in 32 bits.
        Fail(call.err, &call.location, names::kTransformWindow, messages::kWindowTooLarge);
        CleanUp(call);
        return;
    }
    const int32_t pixels = static_cast<int32_t>(pixelCount);
    // The points wait until it is known where they go, unless the rectangle needs them.
    Rectangle rect{};
    if (!RectangleFromCorners(map, rect)) {
        rect = MapPixelsAndBounds(map, points);
        call.mapped = true;
    }

    call.block = jfga_BaseCoordBlockCreate(2, 4, 1, JGDA_TYPE_DOUBLE, &call.location);
    if (call.location != nullptr || call.block == nullptr || !WriteRectangle(call.block, rect)) {
        Fail(call.err, &call.location, names::kTransformWindow, messages::kCoordBlockCreateFailed);
        MapPoints(call);
        CleanUp(call);
        return;
    }
    call.windowRegion = jmos_SingleCoordBlockToRegion(call.block, 0, &call.location);
    if (call.location != nullptr || call.windowRegion == nullptr) {
        Fail(call.err, &call.location, names::kTransformWindow, messages::kSingleCoordBlockToRegionFailed);
        MapPoints(call);
        CleanUp(call);
        return;
    }

    // The first piece whose source region meets the rectangle decides for the whole window.
    int32_t wholeBy = count >= 1 ? 0 : -1;
    bool perPoint = false;
    for (int32_t i = 1; i < count && sourceRegions != nullptr; ++i) {
        // Most pieces of a long walk lie far from the window and are rejected by their vertices
        // alone: the walk runs at the pace of memory.
        FetchRegionAhead(sourceRegions, i, count);
        if (sourceRegions[i] == nullptr) {
            continue;
        }
        call.intersection = jmos_PolyIntersect(call.windowRegion, sourceRegions[i], 0.0, &call.location);
        DropReport(&call.location); // a failed intersection counts as not meeting
        if (call.intersection == nullptr) {
            continue;
        }
        if (RegionIsSame(call.windowRegion, call.intersection, &call.location) == 1) {
            wholeBy = i;
        } else {
            jmos_RegionFree(call.intersection);
            call.intersection = nullptr;
            perPoint = true;
        }
        break;
    }

    if (perPoint) {
        MapPoints(call);
        // Coarse models find each pixel's piece row by row; the result is the point path's.
        const PieceSet pieces{count, xforms, sourceRegions};
        const PixelRows rows{window->firstColumn, window->firstRow, window->columnCount, window->rowCount, affine};
        const PointRoute route = SpansPay(pieces, rows) ? PointRoute::Spans : PointRoute::Chosen;
        MapPointBatch(pieces, pixels, points, points, &call.location, route, &rows);
        if (call.location != nullptr) {
            Fail(call.err, &call.location, names::kTransformWindow, messages::kPerPointTransformFailed);
        }
    } else if (wholeBy < 0 || !MapWholeWindow(call, xforms[wholeBy], pixels)) {
        MapPoints(call);
    }
    CleanUp(call);
}
