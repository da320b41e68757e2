// Each pixel's piece of a raster window, found row by row (see WindowSpans.h).
#include "WindowSpans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "hostkit/jmos.h"
#include "PieceBox.h"
#include "PieceTriangle.h"

namespace piecewise {
namespace {

// Rows pay while there are a few pixels for every piece: measured on 256 x 256 windows, they
// halve the time at 4,096 pieces and break even near 50,000, where the point path stays.
constexpr int64_t kPixelsPerPiece = 4;

// The margin by which a side must be certain, relative to the sizes that its rounding scales
// with; the rounding itself stays below 1e-15 of them.
constexpr double kRelativeMargin = 1e-10;

// Columns [first, last] of a row; empty when first > last.
struct Columns {
    int64_t first;
    int64_t last;

    void Keep(const Columns& other)
    {
        first = std::max(first, other.first);
        last = std::min(last, other.last);
    }
};

// One row's points: the first pixel's, the step between pixels, and the size of the numbers
// that made them, which bounds how far rounding moves a point from the line.
struct RowLine {
    double x0;
    double y0;
    double dx;
    double dy;
    double size;
    int64_t columns;
};

// A column bound from a real one, held within a few columns of the row so that it converts.
double Held(double c, int64_t columns)
{
    return std::min(std::max(c, -8.0), static_cast<double>(columns) + 8.0);
}

// Narrows `sure` to the columns that lie on the inner side of the edge p to q, and `open` to
// those that may (the rest lie certainly on its outer side). A side that is not finite leaves
// nothing sure.
void ClipByEdge(const RowLine& line, double px, double py, double qx, double qy, double sign, Columns& sure,
                Columns& open)
{
    const double ex = qx - px;
    const double ey = qy - py;
    const double h = sign * (ex * (line.y0 - py) - ey * (line.x0 - px));
    const double g = sign * (ex * line.dy - ey * line.dx);
    const double reach = std::fabs(line.x0 - px) + std::fabs(line.y0 - py) +
                         static_cast<double>(line.columns) * (std::fabs(line.dx) + std::fabs(line.dy));
    const double margin =
        kRelativeMargin * (std::fabs(ex) + std::fabs(ey)) * (line.size + std::fabs(px) + std::fabs(py) + reach);
    const int64_t end = line.columns - 1;
    if (!std::isfinite(h) || !std::isfinite(g) || !std::isfinite(margin)) {
        sure = Columns{0, -1};
        return;
    }
    // The side at column c is h + g c, within far less than the margin, so that the rounding
    // of the divisions only needs the column of slack that the open bounds take.
    if (g == 0.0) {
        if (!(h > margin)) {
            sure = Columns{0, -1};
        }
        if (h < -margin) {
            open = Columns{0, -1};
        }
        return;
    }
    const double inner = Held((margin - h) / g, line.columns);
    const double outer = Held((-margin - h) / g, line.columns);
    if (g > 0.0) {
        sure.Keep(Columns{static_cast<int64_t>(std::floor(inner)) + 1, end});
        open.Keep(Columns{static_cast<int64_t>(std::ceil(outer)) - 1, end});
    } else {
        sure.Keep(Columns{0, static_cast<int64_t>(std::ceil(inner)) - 1});
        open.Keep(Columns{0, static_cast<int64_t>(std::floor(outer)) + 1});
    }
}

// The scan's step for pixels [first, last] of a row: each untaken one that passes the box test
// goes to the host's test.
void TestPixels(const Jmos_PolygonRecord* outline, const PieceBox& box, int32_t piece, const double* points,
                int32_t* pieceOf, int64_t first, int64_t last)
{
    for (int64_t j = first; j <= last; ++j) {
        if (pieceOf[j] != 0) {
            continue;
        }
        const double point[2] = {points[2 * j], points[2 * j + 1]};
        if (OutsideBox(box, point[0], point[1])) {
            continue;
        }
        if (jmos_PointInsidePoly(point, outline) != 0) {
            pieceOf[j] = piece;
        }
    }
}

// What the rows have in common.
struct Window {
    const PixelRows& rows;
    const double* points;
    double columnSize; // |C a[0]| + |a[2]| + |C a[3]| + |a[5]| at the larger end column

    double Size(int64_t r) const
    {
        const double row = static_cast<double>(rows.firstRow + r);
        return columnSize + std::fabs(row * rows.affine[1]) + std::fabs(row * rows.affine[4]);
    }
};

// The line of row r from its end pixels; false when they or the sizes are not finite.
bool LineOf(const Window& w, int64_t r, RowLine& line)
{
    const int64_t columns = w.rows.columns;
    const double* first = w.points + 2 * r * columns;
    const double* last = first + 2 * (columns - 1);
    line.x0 = first[0];
    line.y0 = first[1];
    const double steps = columns > 1 ? static_cast<double>(columns - 1) : 1.0;
    line.dx = (last[0] - first[0]) / steps;
    line.dy = (last[1] - first[1]) / steps;
    line.size = w.Size(r);
    line.columns = columns;
    return std::isfinite(line.x0) && std::isfinite(line.y0) && std::isfinite(line.dx) && std::isfinite(line.dy) &&
           std::isfinite(line.size);
}

// False when row r lies clear of the box by more than rounding can move its points: every point
// of a row lies between its two ends.
bool RowMeetsBox(const RowLine& line, const PieceBox& box)
{
    const double slack = kRelativeMargin * line.size;
    const double xEnd = line.x0 + line.dx * static_cast<double>(line.columns - 1);
    const double yEnd = line.y0 + line.dy * static_cast<double>(line.columns - 1);
    const double minX = std::min(line.x0, xEnd) - slack;
    const double maxX = std::max(line.x0, xEnd) + slack;
    const double minY = std::min(line.y0, yEnd) - slack;
    const double maxY = std::max(line.y0, yEnd) + slack;
    return !(box.minX > maxX || minX > box.maxX || box.minY > maxY || minY > box.maxY);
}

// One triangle piece over one row: the sure columns are taken where untaken, the uncertain ones
// tested, the rest passed over.
void TriangleRow(const Window& w, int64_t r, const RowLine& line, const double (&v)[6], double turn,
                 const Jmos_PolygonRecord* outline, const PieceBox& box, int32_t piece, int32_t* pieceOf)
{
    const int64_t end = line.columns - 1;
    Columns sure{0, end};
    Columns open{0, end};
    const double sign = turn > 0.0 ? 1.0 : -1.0;
    for (int k = 0; k < 3; ++k) {
        const int l = (k + 1) % 3;
        ClipByEdge(line, v[2 * k], v[2 * k + 1], v[2 * l], v[2 * l + 1], sign, sure, open);
    }
    open.first = std::max<int64_t>(open.first, 0);
    open.last = std::min(open.last, end);
    if (open.first > open.last) {
        return;
    }
    sure.Keep(open); // already within it; kept so that the loops below never leave it
    int32_t* row = pieceOf + r * line.columns;
    const double* points = w.points + 2 * r * line.columns;
    if (sure.first > sure.last) {
        TestPixels(outline, box, piece, points, row, open.first, open.last);
        return;
    }
    TestPixels(outline, box, piece, points, row, open.first, sure.first - 1);
    for (int64_t c = sure.first; c <= sure.last; ++c) {
        row[c] = row[c] != 0 ? row[c] : piece;
    }
    TestPixels(outline, box, piece, points, row, sure.last + 1, open.last);
}

// A rectangle that holds every point of the window, widened beyond their rounding: they lie
// between those of its corners. Unbounded when a corner is not finite.
PieceBox WindowBounds(const Window& w)
{
    constexpr double kLargest = std::numeric_limits<double>::infinity();
    const int64_t columns = w.rows.columns;
    RowLine top{};
    RowLine bottom{};
    if (!LineOf(w, 0, top) || !LineOf(w, static_cast<int64_t>(w.rows.rows) - 1, bottom)) {
        return PieceBox{-kLargest, kLargest, -kLargest, kLargest};
    }
    const double slack = kRelativeMargin * std::max(top.size, bottom.size);
    const double steps = static_cast<double>(columns - 1);
    const double xs[4] = {top.x0, top.x0 + top.dx * steps, bottom.x0, bottom.x0 + bottom.dx * steps};
    const double ys[4] = {top.y0, top.y0 + top.dy * steps, bottom.y0, bottom.y0 + bottom.dy * steps};
    return PieceBox{*std::min_element(xs, xs + 4) - slack, *std::max_element(xs, xs + 4) + slack,
                    *std::min_element(ys, ys + 4) - slack, *std::max_element(ys, ys + 4) + slack};
}

// False when the two boxes lie clear of each other; a NaN bound never separates them.
bool Meet(const PieceBox& a, const PieceBox& b)
{
    return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}

} // namespace

bool SpansPay(const PieceSet& pieces, const PixelRows& rows)
{
    const int64_t pixels = static_cast<int64_t>(rows.columns) * rows.rows;
    return pieces.sourceRegions != nullptr && (static_cast<int64_t>(pieces.count) - 1) * kPixelsPerPiece <= pixels;
}

void FindPiecesBySpans(const PieceSet& pieces, const PixelRows& rows, const double* input, int32_t* pieceOf)
{
    const double* a = rows.affine;
    const double endColumn = std::max(std::fabs(static_cast<double>(rows.firstColumn)),
                                      std::fabs(static_cast<double>(rows.firstColumn + rows.columns - 1)));
    const Window w{rows, input,
                   std::fabs(endColumn * a[0]) + std::fabs(a[2]) + std::fabs(endColumn * a[3]) + std::fabs(a[5])};
    const int64_t columns = rows.columns;
    const PieceBox bounds = WindowBounds(w);
    for (int32_t i = 1; i < pieces.count; ++i) {
        FetchRegionAhead(pieces.sourceRegions, i, pieces.count);
        const Jmos_Region* region = pieces.sourceRegions[i];
        if (!HasBox(region)) {
            continue;
        }
        const PieceBox box = BoxOf(region);
        if (!Meet(bounds, box)) {
            continue;
        }
        const Jmos_PolygonRecord* outline = OutlineOf(region);
        double v[6];
        double turn = 0.0;
        const bool triangle = TriangleOf(outline, v, turn);
        for (int64_t r = 0; r < rows.rows; ++r) {
            RowLine line{};
            if (!LineOf(w, r, line)) {
                TestPixels(outline, box, i, input + 2 * r * columns, pieceOf + r * columns, 0, columns - 1);
                continue;
            }
            if (!RowMeetsBox(line, box)) {
                continue;
            }
            if (triangle) {
                TriangleRow(w, r, line, v, turn, outline, box, i, pieceOf);
            } else {
                TestPixels(outline, box, i, input + 2 * r * columns, pieceOf + r * columns, 0, columns - 1);
            }
        }
    }
}

} // namespace piecewise
