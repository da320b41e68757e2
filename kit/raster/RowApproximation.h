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
constexpr int kKnotStride = 64;

// A shorter run gains nothing: it is left to GDAL's approximating transformer.
constexpr int kShortestApproximatedRun = 4 * kKnotStride;

// Rows mapped in one go: a thread's share of a chunk ends at most this many rows short.
constexpr int kRowsAhead = 8;

// The rows mapped ahead: their knots and middles, and the points of their failing spans, from
// which each row is drawn when it is asked for. Reused from batch to batch: a row costs no
// allocation.
struct RowApproximation {
    std::vector<double> runX; // the run's output x, the same for every row
    double firstRow = 0;      // the output y of the first row kept
    int rowCount = 0;
    std::vector<double> sampleX, sampleY; // rowCount rows of knot, middle, knot, ..., knot
    std::vector<int> sampleSuccess;
    std::vector<int> spanExact; // per row and span: where its points start in exact*, or -1 when it fits
    std::vector<double> exactX, exactY;
    std::vector<int> exactSuccess;
};

// x, y evenly spaced along one row.
bool IsRowRun(int count, const double* x, const double* y);

// What ApproximateRowRun returns for points that are not one row, evenly spaced.
constexpr int kNotARowRun = -1;

// Maps count points (x, y) of one row, evenly spaced, from output to source pixels within
// threshold pixels of exact. Returns exact's result, FALSE when the model failed on this row
// (its error set), or kNotARowRun, leaving the points as they were.
int ApproximateRowRun(RowApproximation& rows, double threshold, ExactTransform exact, void* argument, int count,
                      double* x, double* y, int* success);

// The kernel asks again, one at a time, for the pixels whose source lies just outside its window:
// one the kept rows hold exactly is taken from them, without a model call. False otherwise.
bool KeptExactly(const RowApproximation& rows, double& x, double& y, int& success);

} // namespace piecewise::kit

#endif
