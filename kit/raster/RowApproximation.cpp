#include "raster/RowApproximation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <cpl_error.h>
#include <gdal.h>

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

// Samples a, a + 1 and a + 2 are a span's first knot, middle and last knot. As in GDAL's own
// test, the error is that of the straight line at the middle, in x plus in y.
bool SpanFits(const RowApproximation& s, int a, const Span& span, double threshold)
{
    if (!s.sampleSuccess[a] || !s.sampleSuccess[a + 1] || !s.sampleSuccess[a + 2]) {
        return false;
    }
    const double t = static_cast<double>(span.middle - span.start) / (span.end - span.start);
    const double errorX = s.sampleX[a] + t * (s.sampleX[a + 2] - s.sampleX[a]) - s.sampleX[a + 1];
    const double errorY = s.sampleY[a] + t * (s.sampleY[a + 2] - s.sampleY[a]) - s.sampleY[a + 1];
    return std::fabs(errorX) + std::fabs(errorY) <= threshold;
}

// Maps `rows` rows of the run from output y firstRow on into the kept rows.
int MapRows(RowApproximation& s, double threshold, ExactTransform exact, void* argument, double firstRow, int rows)
{
    const int count = static_cast<int>(s.runX.size());
    const int last = count - 1;
    const int spans = (last + kKnotStride - 1) / kKnotStride;
    const int perRow = 2 * spans + 1;
    const size_t samples = static_cast<size_t>(perRow) * rows;
    s.rowCount = 0;
    s.sampleX.resize(samples);
    s.sampleY.resize(samples);
    s.sampleSuccess.resize(samples);
    for (int r = 0; r < rows; ++r) {
        double* sx = s.sampleX.data() + static_cast<size_t>(r) * perRow;
        for (int i = 0; i < spans; ++i) {
            const Span span = SpanAt(i, last);
            sx[2 * i] = s.runX[span.start];
            sx[2 * i + 1] = s.runX[span.middle];
        }
        sx[perRow - 1] = s.runX[last];
        std::fill_n(s.sampleY.data() + static_cast<size_t>(r) * perRow, perRow, firstRow + r);
    }
    if (!exact(argument, TRUE, static_cast<int>(samples), s.sampleX.data(), s.sampleY.data(), nullptr,
               s.sampleSuccess.data())) {
        return FALSE;
    }

    const size_t points = static_cast<size_t>(count) * rows;
    s.mappedX.resize(points);
    s.mappedY.resize(points);
    s.mappedSuccess.resize(points);
    s.spanFits.resize(static_cast<size_t>(spans));
    s.exactPoints.clear();
    s.exactX.clear();
    s.exactY.clear();
    for (int r = 0; r < rows; ++r) {
        const int base = r * perRow;
        double* mx = s.mappedX.data() + static_cast<size_t>(r) * count;
        double* my = s.mappedY.data() + static_cast<size_t>(r) * count;
        int* ms = s.mappedSuccess.data() + static_cast<size_t>(r) * count;
        for (int i = 0; i < spans; ++i) {
            const Span span = SpanAt(i, last);
            const int a = base + 2 * i;
            mx[span.start] = s.sampleX[a];
            my[span.start] = s.sampleY[a];
            ms[span.start] = s.sampleSuccess[a];
            if (!SpanFits(s, a, span, threshold)) {
                for (int j = span.start + 1; j < span.end; ++j) {
                    s.exactPoints.push_back(r * count + j);
                    s.exactX.push_back(s.runX[j]);
                    s.exactY.push_back(firstRow + r);
                }
                continue;
            }
            const double dx = (s.sampleX[a + 2] - s.sampleX[a]) / (span.end - span.start);
            const double dy = (s.sampleY[a + 2] - s.sampleY[a]) / (span.end - span.start);
            for (int j = span.start + 1; j < span.end; ++j) {
                mx[j] = s.sampleX[a] + dx * (j - span.start);
                my[j] = s.sampleY[a] + dy * (j - span.start);
                ms[j] = TRUE;
            }
        }
        mx[last] = s.sampleX[base + perRow - 1];
        my[last] = s.sampleY[base + perRow - 1];
        ms[last] = s.sampleSuccess[base + perRow - 1];
    }

    const size_t exactCount = s.exactPoints.size();
    if (exactCount > 0) {
        s.exactSuccess.resize(exactCount);
        if (!exact(argument, TRUE, static_cast<int>(exactCount), s.exactX.data(), s.exactY.data(), nullptr,
                   s.exactSuccess.data())) {
            return FALSE;
        }
        for (size_t k = 0; k < exactCount; ++k) {
            s.mappedX[s.exactPoints[k]] = s.exactX[k];
            s.mappedY[s.exactPoints[k]] = s.exactY[k];
            s.mappedSuccess[s.exactPoints[k]] = s.exactSuccess[k];
        }
    }
    s.firstRow = firstRow;
    s.rowCount = rows;
    return TRUE;
}

// GDAL's errors go nowhere while it lives, on this thread.
struct QuietErrors {
    QuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietErrors()
    {
        CPLPopErrorHandler();
        CPLErrorReset();
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

bool MapRowsAhead(RowApproximation& s, double threshold, ExactTransform exact, void* argument, double firstRow)
{
    QuietErrors quiet;
    return MapRows(s, threshold, exact, argument, firstRow, kRowsAhead) != FALSE;
}

// The kept row that this run is, or -1.
int KeptRow(const RowApproximation& s, int count, const double* x, double y)
{
    if (s.rowCount == 0 || static_cast<int>(s.runX.size()) != count || !std::equal(x, x + count, s.runX.begin())) {
        return -1;
    }
    const double k = y - s.firstRow;
    if (!(k >= 0 && k < s.rowCount) || k != std::floor(k) || s.firstRow + k != y) {
        return -1;
    }
    return static_cast<int>(k);
}

int Approximate(RowApproximation& s, double threshold, ExactTransform exact, void* argument, int count, double* x,
                double* y, int* success)
{
    int row = KeptRow(s, count, x, y[0]);
    if (row < 0) {
        s.runX.assign(x, x + count);
        // Rows past the caller's share might fail where its own would not: they are tried
        // quietly, and a failure falls back to the one row asked for.
        if (!MapRowsAhead(s, threshold, exact, argument, y[0]) && !MapRows(s, threshold, exact, argument, y[0], 1)) {
            return FALSE;
        }
        row = 0;
    }
    const size_t offset = static_cast<size_t>(row) * count;
    std::copy_n(s.mappedX.data() + offset, count, x);
    std::copy_n(s.mappedY.data() + offset, count, y);
    std::copy_n(s.mappedSuccess.data() + offset, count, success);
    return TRUE;
}

} // namespace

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
