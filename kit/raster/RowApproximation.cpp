#include "raster/RowApproximation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <cpl_error.h>
#include <gdal.h>

#include "host/QuietGdalErrors.h"

namespace piecewise::kit {

namespace {

struct Span {
    int start;
    int end;
    int middle;
};

// Span i of a run whose last point is `last`: the final span may be shorter.
Span SpanAt(int i, int last)
{
    const int start = i * kKnotStride;
    const int end = std::min(start + kKnotStride, last);
    return {start, end, start + (end - start) / 2};
}

// How a run of count points is laid out: its spans, and per row the samples knot, middle, knot,
// ..., knot.
struct RunLayout {
    explicit RunLayout(int count)
        : last(count - 1)
        , spans((count - 1 + kKnotStride - 1) / kKnotStride)
        , perRow(2 * static_cast<size_t>(spans) + 1)
    {}
    int last;
    int spans;
    size_t perRow;
};

// Samples a, a + 1 and a + 2 are a span's first knot, middle and last knot. As in GDAL's own
// test, the error is that of the straight line at the middle, in x plus in y.
bool SpanFits(const RowApproximation& s, size_t a, const Span& span, double threshold)
{
    if (!s.sampleSuccess[a] || !s.sampleSuccess[a + 1] || !s.sampleSuccess[a + 2]) {
        return false;
    }
    const double t = static_cast<double>(span.middle - span.start) / (span.end - span.start);
    const double errorX = s.sampleX[a] + t * (s.sampleX[a + 2] - s.sampleX[a]) - s.sampleX[a + 1];
    const double errorY = s.sampleY[a] + t * (s.sampleY[a + 2] - s.sampleY[a]) - s.sampleY[a + 1];
    return std::fabs(errorX) + std::fabs(errorY) <= threshold;
}

// Maps the knots and middles of `rows` rows of the run from output y firstRow on, then the points
// of the spans that fail the test.
int MapRows(RowApproximation& s, double threshold, ExactTransform exact, void* argument, double firstRow, int rows)
{
    const RunLayout layout(static_cast<int>(s.runX.size()));
    const int last = layout.last;
    const int spans = layout.spans;
    const size_t perRow = layout.perRow;
    const size_t samples = perRow * rows;
    s.rowCount = 0;
    s.sampleX.resize(samples);
    s.sampleY.resize(samples);
    s.sampleSuccess.resize(samples);
    for (int r = 0; r < rows; ++r) {
        double* sx = s.sampleX.data() + r * perRow;
        for (int i = 0; i < spans; ++i) {
            const Span span = SpanAt(i, last);
            sx[2 * i] = s.runX[span.start];
            sx[2 * i + 1] = s.runX[span.middle];
        }
        sx[perRow - 1] = s.runX[last];
        std::fill_n(s.sampleY.data() + r * perRow, perRow, firstRow + r);
    }
    if (!exact(argument, TRUE, static_cast<int>(samples), s.sampleX.data(), s.sampleY.data(), nullptr,
               s.sampleSuccess.data())) {
        return FALSE;
    }

    s.spanExact.resize(static_cast<size_t>(spans) * rows);
    s.exactX.clear();
    s.exactY.clear();
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < spans; ++i) {
            const Span span = SpanAt(i, last);
            int& start = s.spanExact[static_cast<size_t>(r) * spans + i];
            start = -1;
            if (SpanFits(s, r * perRow + 2 * i, span, threshold)) {
                continue;
            }
            start = static_cast<int>(s.exactX.size());
            for (int j = span.start + 1; j < span.end; ++j) {
                s.exactX.push_back(s.runX[j]);
                s.exactY.push_back(firstRow + r);
            }
        }
    }
    s.exactSuccess.resize(s.exactX.size());
    if (!s.exactX.empty() && !exact(argument, TRUE, static_cast<int>(s.exactX.size()), s.exactX.data(), s.exactY.data(),
                                    nullptr, s.exactSuccess.data())) {
        return FALSE;
    }
    s.firstRow = firstRow;
    s.rowCount = rows;
    return TRUE;
}

bool MapRowsAhead(RowApproximation& s, double threshold, ExactTransform exact, void* argument, double firstRow)
{
    QuietGdalErrors quiet;
    return MapRows(s, threshold, exact, argument, firstRow, kRowsAhead) != FALSE;
}

// The kept row at output y, or -1.
int KeptRowAt(const RowApproximation& s, double y)
{
    const double k = y - s.firstRow;
    if (!(k >= 0 && k < s.rowCount) || k != std::floor(k) || s.firstRow + k != y) {
        return -1;
    }
    return static_cast<int>(k);
}

// The kept row that this run is, or -1.
int KeptRow(const RowApproximation& s, int count, const double* x, double y)
{
    if (s.rowCount == 0 || static_cast<int>(s.runX.size()) != count || !std::equal(x, x + count, s.runX.begin())) {
        return -1;
    }
    return KeptRowAt(s, y);
}

// Writes kept row r into the caller's points: the knots, a straight line where the span fits,
// the exact points where it does not.
void DrawRow(const RowApproximation& s, int r, double* x, double* y, int* success)
{
    const RunLayout layout(static_cast<int>(s.runX.size()));
    const int last = layout.last;
    const int spans = layout.spans;
    const size_t perRow = layout.perRow;
    const double* sx = s.sampleX.data() + r * perRow;
    const double* sy = s.sampleY.data() + r * perRow;
    const int* ss = s.sampleSuccess.data() + r * perRow;
    for (int i = 0; i < spans; ++i) {
        const Span span = SpanAt(i, last);
        x[span.start] = sx[2 * i];
        y[span.start] = sy[2 * i];
        success[span.start] = ss[2 * i];
        const int exactStart = s.spanExact[static_cast<size_t>(r) * spans + i];
        if (exactStart >= 0) {
            const int interior = span.end - span.start - 1;
            std::copy_n(s.exactX.data() + exactStart, interior, x + span.start + 1);
            std::copy_n(s.exactY.data() + exactStart, interior, y + span.start + 1);
            std::copy_n(s.exactSuccess.data() + exactStart, interior, success + span.start + 1);
            continue;
        }
        const double dx = (sx[2 * i + 2] - sx[2 * i]) / (span.end - span.start);
        const double dy = (sy[2 * i + 2] - sy[2 * i]) / (span.end - span.start);
        for (int j = span.start + 1; j < span.end; ++j) {
            x[j] = sx[2 * i] + dx * (j - span.start);
            y[j] = sy[2 * i] + dy * (j - span.start);
            success[j] = TRUE;
        }
    }
    x[last] = sx[perRow - 1];
    y[last] = sy[perRow - 1];
    success[last] = ss[perRow - 1];
}

int Approximate(RowApproximation& s, double threshold, ExactTransform exact, void* argument, int count, double* x,
                double* y, int* success)
{
    int row = KeptRow(s, count, x, y[0]);
    if (row < 0) {
        if (!IsRowRun(count, x, y)) {
            return kNotARowRun;
        }
        s.runX.assign(x, x + count);
        // Rows past the caller's share might fail where its own would not: they are tried
        // quietly, and a failure falls back to the one row asked for.
        if (!MapRowsAhead(s, threshold, exact, argument, y[0]) && !MapRows(s, threshold, exact, argument, y[0], 1)) {
            return FALSE;
        }
        row = 0;
    }
    DrawRow(s, row, x, y, success);
    return TRUE;
}

} // namespace

bool IsRowRun(int count, const double* x, const double* y)
{
    if (count < 2) {
        return false;
    }
    const double step = x[1] - x[0];
    if (!(step != 0)) {
        return false;
    }
    for (int i = 1; i < count; ++i) {
        if (y[i] != y[0] || std::fabs(x[i] - (x[0] + step * i)) > 1e-9 * std::fabs(step * i)) {
            return false;
        }
    }
    return true;
}

bool KeptExactly(const RowApproximation& rows, double& x, double& y, int& success)
{
    const int count = static_cast<int>(rows.runX.size());
    if (rows.rowCount == 0 || count < 2) {
        return false;
    }
    const int r = KeptRowAt(rows, y);
    const double at = std::round((x - rows.runX[0]) / (rows.runX[1] - rows.runX[0]));
    if (r < 0 || !(at >= 0 && at < count) || rows.runX[static_cast<size_t>(at)] != x) {
        return false;
    }
    const int j = static_cast<int>(at);
    const RunLayout layout(count);
    const int last = layout.last;
    const int spans = layout.spans;
    const size_t perRow = layout.perRow;
    if (j == last || j % kKnotStride == 0) {
        // A knot: the first of span j / stride, or the run's last point.
        const size_t k = r * perRow + (j == last ? perRow - 1 : 2 * static_cast<size_t>(j / kKnotStride));
        x = rows.sampleX[k];
        y = rows.sampleY[k];
        success = rows.sampleSuccess[k];
        return true;
    }
    const int i = j / kKnotStride;
    const int exactStart = rows.spanExact[static_cast<size_t>(r) * spans + i];
    if (exactStart < 0) {
        return false;
    }
    const size_t k = static_cast<size_t>(exactStart) + (j - SpanAt(i, last).start - 1);
    x = rows.exactX[k];
    y = rows.exactY[k];
    success = rows.exactSuccess[k];
    return true;
}

int ApproximateRowRun(RowApproximation& rows, double threshold, ExactTransform exact, void* argument, int count,
                      double* x, double* y, int* success)
{
    try {
        return Approximate(rows, threshold, exact, argument, count, x, y, success);
    } catch (const std::bad_alloc&) {
        rows.rowCount = 0;
        CPLError(CE_Failure, CPLE_OutOfMemory, "out of memory in a warp thread");
        return FALSE;
    }
}

} // namespace piecewise::kit
