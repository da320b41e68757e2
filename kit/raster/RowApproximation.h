// Approximating the runs of output pixels along rows: exact source positions at knots a fixed
// stride apart and at the middle of each span between two knots, then a straight line between
// the knots of every span whose middle lies within the threshold; the points of a span whose
// middle does not are mapped exactly. GDAL's own approximating transformer finds its spans by
// halving each row, one model call per halving; with hundreds of pieces a call costs more than
// the few points it maps, and a model with a kink at every piece edge takes tens of calls a row.
// Here the knots of several rows go in one call and their failing spans in one more: the warp
// kernel asks for row after row of the same run, and the rows after the first are kept for it.
#ifndef PIECEWISE_KIT_ROWAPPROXIMATION_H
#define PIECEWISE_KIT_ROWAPPROXIMATION_H

#include <vector>

namespace piecewise::kit {

// The exact mapping, as a GDAL transformer function.
using ExactTransform = int (*)(void* argument, int destinationToSource, int count, double* x, double* y, double* z,
                               int* success);

// Output pixels between two knots. The midpoint test then looks at every stretch this long,
// far shorter than the spans GDAL's halving settles on.
constexpr int kKnotStride = 32;

// A shorter run gains nothing: it is left to GDAL's approximating transformer.
constexpr int kShortestApproximatedRun = 4 * kKnotStride;

// Rows mapped in one go: a thread's share of a chunk ends at most this many rows short.
constexpr int kRowsAhead = 8;

// The rows mapped ahead, and what a batch reuses, so that a row costs no allocation.
struct RowApproximation {
    std::vector<double> runX; // the run's output x, the same for every row
    double firstRow = 0;      // the output y of the first row kept
    int rowCount = 0;
    std::vector<double> mappedX, mappedY; // rowCount rows of runX.size() source positions
    std::vector<int> mappedSuccess;

    std::vector<double> sampleX, sampleY;
    std::vector<int> sampleSuccess;
    std::vector<char> spanFits;
    std::vector<int> exactPoints; // batch indices (row * count + point) of the spans that failed
    std::vector<double> exactX, exactY;
    std::vector<int> exactSuccess;
};

// Maps count points (x, y) of one row, evenly spaced, from output to source pixels within
// threshold pixels of exact. Returns exact's result: FALSE when the model failed on this row
// (its error set).
int ApproximateRowRun(RowApproximation& rows, double threshold, ExactTransform exact, void* argument, int count,
                      double* x, double* y, int* success);

} // namespace piecewise::kit

#endif
