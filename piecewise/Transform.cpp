// Point batches: each point through the first piece from 1 onwards whose source region contains
// it, the rest through piece 0, one transform call per piece that takes points.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Failure.h"
#include "hostkit/jerr.h"
#include "hostkit/jgda.h"
#include "hostkit/jmos.h"
#include "hostkit/jmsc.h"
#include "hostkit/jxfr.h"
#include "MatrixCopy.h"
#include "Messages.h"
#include "PieceBox.h"
#include "PieceGrid.h"
#include "piecewise/PiecewiseXForm.h"
#include "PointBatch.h"
#include "Release.h"
#include "WindowSpans.h"

namespace piecewise {
namespace {

// Below this many box tests the scan costs less than building a grid.
constexpr int64_t kScanWork = 4096;
// With fewer pieces a point passes few boxes anyway.
constexpr int32_t kScanPieces = 4;

// What one call works with; every pointer is borrowed or owned by the call as noted.
struct Batch {
    const PieceSet& pieces;
    int32_t n;
    const double* input;                  // the caller's, n points
    double* output;                       // the caller's, n points; may be input
    Jerr_ErrorReport** err;               // the caller's, or null
    Jerr_ErrorReport* location = nullptr; // the report location; owned until handed on
    double* gather = nullptr;             // owned scratch: 2n doubles
    int32_t* indexList = nullptr;         // owned scratch: n entries
    int32_t* flags = nullptr;             // owned scratch: n entries
    Jgda_BaseData* matrix = nullptr;      // owned while a transform step runs
};

enum class Step { Piece, Default };

// The lines a step's failures are reported at. A piece's step and the default step have lines of
// their own, so that a report's line tells which of them failed, and how, on either route.
struct StepLines {
    int32_t noMatrix;
    int32_t transformFailed;
};
constexpr StepLines kPieceStep{
    __LINE__,
    __LINE__,
};
constexpr StepLines kDefaultStep{
    __LINE__,
    __LINE__,
};

// One transform call for m points: matrix point k is pair k of source, or pair sourceIndices[k]
// when given; its image goes to pair destinationIndices[k] of destination, or pair k when that is
// null. False when the step failed and its report is made. The matrix is released again whatever
// its release reports, so that this is never taken for the failure of a later step.
bool ApplyPiece(Batch& b, const jxfr_XForm* xform, int32_t m, const double* source, const int32_t* sourceIndices,
                double* destination, const int32_t* destinationIndices, Step step)
{
    const StepLines& lines = step == Step::Piece ? kPieceStep : kDefaultStep;
    b.matrix = jgda_BaseDataCreate(2, m, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, &b.location);
    if (b.location != nullptr || b.matrix == nullptr) {
        Fail(b.err, &b.location, names::kTransform, messages::kNoMemory, lines.noMatrix);
        return false;
    }
    CopyIntoMatrix(b.matrix, m, source, sourceIndices);
    const int32_t result = jxfr_Transform(xform, b.matrix, b.matrix, &b.location);
    if (b.location != nullptr || result != 0) {
        Fail(b.err, &b.location, names::kTransform, messages::kTransformFailed, lines.transformFailed);
        return false;
    }
    CopyFromMatrix(b.matrix, m, destination, destinationIndices);
    ReleaseMatrix(&b.matrix);
    return true;
}

const Jmos_Region* RegionOf(const PieceSet& pieces, int32_t i)
{
    return pieces.sourceRegions != nullptr ? pieces.sourceRegions[i] : nullptr;
}

// The reference route: piece after piece, every untaken point inside the box goes to the
// point-in-polygon test, and the piece's points are transformed before the next piece looks.
void ScanRoute(Batch& b)
{
    int64_t taken = 0;
    for (int32_t i = 1; i < b.pieces.count; ++i) {
        const Jmos_Region* region = RegionOf(b.pieces, i);
        if (!HasBox(region)) {
            continue;
        }
        const PieceBox box = BoxOf(region);
        const Jmos_PolygonRecord* outline = OutlineOf(region);
        int32_t m = 0;
        for (int32_t j = 0; j < b.n; ++j) {
            if (b.flags[j] != 0) {
                continue;
            }
            const double x = b.input[2 * static_cast<int64_t>(j)];
            const double y = b.input[2 * static_cast<int64_t>(j) + 1];
            if (OutsideBox(box, x, y)) {
                continue;
            }
            const double point[2] = {x, y};
            if (jmos_PointInsidePoly(point, outline) != 0) {
                b.gather[2 * static_cast<int64_t>(m)] = x;
                b.gather[2 * static_cast<int64_t>(m) + 1] = y;
                b.indexList[m] = j;
                b.flags[j] = 1;
                ++m;
            }
        }
        if (m == 0) {
            continue;
        }
        taken += m;
        if (!ApplyPiece(b, b.pieces.xforms[i], m, b.gather, nullptr, b.output, b.indexList, Step::Piece)) {
            return;
        }
    }
    if (taken == 0) {
        // Piece 0 takes every point, in input order.
        ApplyPiece(b, b.pieces.xforms[0], b.n, b.input, nullptr, b.output, nullptr, Step::Default);
        return;
    }
    int32_t c = 0;
    for (int32_t j = 0; j < b.n; ++j) {
        if (b.flags[j] == 0) {
            b.indexList[c++] = j;
        }
    }
    if (c == 0) {
        return;
    }
    ApplyPiece(b, b.pieces.xforms[0], c, b.input, b.indexList, b.output, b.indexList, Step::Default);
}

// The place of a piece in the order of transform calls: pieces 1 onwards, then piece 0.
inline int32_t RankOf(int32_t piece, int32_t count)
{
    return piece == 0 ? count - 1 : piece - 1;
}
inline int32_t PieceOfRank(int32_t rank, int32_t count)
{
    return rank == count - 1 ? 0 : rank + 1;
}

// Moves the points into the gather buffer ordered by rank, each piece's points in ascending input
// order, by a stable counting sort: one pass reads the input in order and writes one stream per
// piece. Point j then lies at pair positionOf[j] (written over its piece number), and rank r's
// points end at ends[r] (count entries, in the index list).
void GatherByRank(Batch& b, int32_t* pieceOf, int32_t* ends)
{
    const int32_t count = b.pieces.count;
    std::fill(ends, ends + count, 0);
    for (int32_t j = 0; j < b.n; ++j) {
        ++ends[RankOf(pieceOf[j], count)];
    }
    // Each entry becomes its rank's start, then moves on to its end while the points are moved.
    int32_t start = 0;
    for (int32_t r = 0; r < count; ++r) {
        const int32_t size = ends[r];
        ends[r] = start;
        start += size;
    }
    for (int32_t j = 0; j < b.n; ++j) {
        const int32_t position = ends[RankOf(pieceOf[j], count)]++;
        pieceOf[j] = position;
        b.gather[2 * static_cast<int64_t>(position)] = b.input[2 * static_cast<int64_t>(j)];
        b.gather[2 * static_cast<int64_t>(position) + 1] = b.input[2 * static_cast<int64_t>(j) + 1];
    }
}

// Writes the images of the points at positions below `done` back to their own places, in input
// order; the rest of the output is left as it is.
void WriteBack(Batch& b, const int32_t* positionOf, int32_t done)
{
    for (int32_t j = 0; j < b.n; ++j) {
        const int32_t position = positionOf[j];
        if (position < done) {
            b.output[2 * static_cast<int64_t>(j)] = b.gather[2 * static_cast<int64_t>(position)];
            b.output[2 * static_cast<int64_t>(j) + 1] = b.gather[2 * static_cast<int64_t>(position) + 1];
        }
    }
}

// With more pieces than points there is no room for a counter per piece: the index list is
// sorted by rank, each piece's points in ascending input order, and each piece's points are
// fetched and written back through it.
void MapThroughSortedIndices(Batch& b, const int32_t* pieceOf)
{
    const int32_t count = b.pieces.count;
    for (int32_t j = 0; j < b.n; ++j) {
        b.indexList[j] = j;
    }
    std::sort(b.indexList, b.indexList + b.n, [&](int32_t l, int32_t r) {
        const int32_t lr = RankOf(pieceOf[l], count);
        const int32_t rr = RankOf(pieceOf[r], count);
        return lr != rr ? lr < rr : l < r;
    });
    for (int32_t start = 0; start < b.n;) {
        const int32_t rank = RankOf(pieceOf[b.indexList[start]], count);
        int32_t end = start + 1;
        while (end < b.n && RankOf(pieceOf[b.indexList[end]], count) == rank) {
            ++end;
        }
        const int32_t piece = PieceOfRank(rank, count);
        const Step step = piece == 0 ? Step::Default : Step::Piece;
        const int32_t* indices = b.indexList + start;
        if (!ApplyPiece(b, b.pieces.xforms[piece], end - start, b.input, indices, b.output, indices, step)) {
            return;
        }
        start = end;
    }
}

// Transforms piece after piece once every point's piece is known: the same transform calls
// with the same points as the scan. The images wait in the gather buffer and reach the output in
// one pass at the end, those of the pieces completed before a failing step included.
void MapByPieceOf(Batch& b, int32_t* pieceOf)
{
    if (std::all_of(pieceOf, pieceOf + b.n, [](int32_t piece) { return piece == 0; })) {
        // Piece 0 takes every point, in input order.
        ApplyPiece(b, b.pieces.xforms[0], b.n, b.input, nullptr, b.output, nullptr, Step::Default);
        return;
    }
    const int32_t count = b.pieces.count;
    if (count > b.n) {
        MapThroughSortedIndices(b, pieceOf);
        return;
    }
    int32_t* ends = b.indexList;
    // Whatever the finder made in the gather buffer is done with: it holds points again.
    ::new (static_cast<void*>(b.gather)) double[2 * static_cast<std::size_t>(b.n)];
    GatherByRank(b, pieceOf, ends);
    const int32_t* positionOf = pieceOf;
    int32_t done = 0;
    for (int32_t rank = 0; rank < count; ++rank) {
        const int32_t end = ends[rank];
        if (end == done) {
            continue;
        }
        const int32_t piece = PieceOfRank(rank, count);
        const Step step = piece == 0 ? Step::Default : Step::Piece;
        double* points = b.gather + 2 * static_cast<int64_t>(done);
        if (!ApplyPiece(b, b.pieces.xforms[piece], end - done, points, nullptr, points, nullptr, step)) {
            break;
        }
        done = end;
    }
    WriteBack(b, positionOf, done);
}

// Decides every point's piece through the grid first.
void GridRoute(Batch& b)
{
    int32_t* pieceOf = b.flags; // the flags hold the taking piece, 0 while untaken
    FindPieces(b.pieces, b.n, b.input, b.gather, b.indexList, pieceOf);
    MapByPieceOf(b, pieceOf);
}

// The same with each pixel's piece found row by row.
void SpanRoute(Batch& b, const PixelRows& rows)
{
    int32_t* pieceOf = b.flags;
    FindPiecesBySpans(b.pieces, rows, b.input, pieceOf);
    MapByPieceOf(b, pieceOf);
}

// Releases the scratch blocks that were taken, in the order they were taken.
void FreeScratch(Batch& b)
{
    if (b.gather != nullptr) {
        jmsc_HeapFree(b.gather);
    }
    if (b.indexList != nullptr) {
        jmsc_HeapFree(b.indexList);
    }
    if (b.flags != nullptr) {
        jmsc_HeapFree(b.flags);
    }
}

// False when no piece from 1 onwards can take a point: piece 0 then takes them all.
bool AnyPieceTakesPoints(const PieceSet& pieces)
{
    if (pieces.sourceRegions == nullptr) {
        return false;
    }
    for (int32_t i = 1; i < pieces.count; ++i) {
        if (HasBox(pieces.sourceRegions[i])) {
            return true;
        }
    }
    return false;
}

bool UseGrid(const PieceSet& pieces, int32_t n, PointRoute route)
{
    if (route == PointRoute::Scan || pieces.sourceRegions == nullptr || !PieceGridFits(n)) {
        return false;
    }
    if (route == PointRoute::Grid) {
        return true;
    }
    const int32_t regional = pieces.count - 1;
    return regional >= kScanPieces && static_cast<int64_t>(regional) * n > kScanWork;
}

} // namespace

void MapPointBatch(const PieceSet& pieces, int32_t n, double* input, double* output, Jerr_ErrorReport** err,
                   PointRoute route, const PixelRows* rows)
{
    if (err != nullptr) {
        *err = nullptr;
    }
    if (n < 1 || input == nullptr) {
        return;
    }
    if (output == nullptr) {
        output = input;
    }
    Batch b{pieces, n, input, output, err};
    if (pieces.count < 1 || pieces.xforms == nullptr) {
        // No piece 0 to take the points: nothing is written.
        Fail(b.err, &b.location, names::kTransform, messages::kEmptyModel);
        DropReport(&b.location);
        return;
    }

    if (!AnyPieceTakesPoints(pieces)) {
        // Piece 0 takes every point, in input order, without scratch.
        ApplyPiece(b, b.pieces.xforms[0], n, input, nullptr, output, nullptr, Step::Default);
        ReleaseMatrix(&b.matrix);
        DropReport(&b.location);
        return;
    }

    b.gather = static_cast<double*>(jmsc_HeapCalloc(2 * static_cast<size_t>(n), sizeof(double)));
    if (b.gather != nullptr) {
        b.indexList = static_cast<int32_t*>(jmsc_HeapCalloc(static_cast<size_t>(n), sizeof(int32_t)));
    }
    if (b.indexList != nullptr) {
        b.flags = static_cast<int32_t*>(jmsc_HeapCalloc(static_cast<size_t>(n), sizeof(int32_t)));
    }
    if (b.flags == nullptr) {
        Fail(b.err, &b.location, names::kTransform, messages::kNoMemory);
    } else if (route == PointRoute::Spans && rows != nullptr && static_cast<int64_t>(rows->columns) * rows->rows == n) {
        SpanRoute(b, *rows);
    } else if (UseGrid(pieces, n, route)) {
        GridRoute(b);
    } else {
        ScanRoute(b);
    }

    ReleaseMatrix(&b.matrix);
    FreeScratch(b);
    DropReport(&b.location); // with err null the failure's report reached nobody
}

} // namespace piecewise

void PiecewiseXForm::Transform(int32_t n, double* input, double* output, Jerr_ErrorReport** err) const
{
    const piecewise::PieceSet pieces{count, xforms, sourceRegions};
    piecewise::MapPointBatch(pieces, n, input, output, err, piecewise::PointRoute::Chosen);
}
