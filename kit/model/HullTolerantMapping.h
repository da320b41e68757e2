// Mapping points through a model as the class does, with one tolerance: a point that no piece's
// region takes but that lies within a hair (1e-9 of the pieces' extent) of a piece goes through
// that piece instead of piece 0. The image of a point on the hull of a triangle model rounds to
// either side of the image hull; without this, half of them would come back through piece 0.
//
// The index is built once and only read afterwards, so one mapping may serve many threads at
// once. Each point's image is the one the class's Transform gives it: that of the lowest piece
// from 1 onwards whose box admits it and whose region the host's point test says contains it,
// else that of the piece PieceForUntaken names. A small batch is located through the index and
// mapped by the host's jxfr_Transform, one call per piece that takes points, in ascending piece
// order with piece 0 last, each receiving its points in ascending input order: every point goes
// through one transform. A large batch goes through the class's Transform instead, whose grid
// then pays; the points piece 0 took that lie within reach of a piece go through that piece
// afterwards, and every point is also mapped once more by piece 0 to find which ones those are.
#ifndef PIECEWISE_KIT_HULLTOLERANTMAPPING_H
#define PIECEWISE_KIT_HULLTOLERANTMAPPING_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "piecewise/kit/Geometry.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

class NearestSideLocator;

class HullTolerantMapping {
public:
    // The model is borrowed, must outlive the mapping and must not change while it is in use.
    // `failure` begins the message of a failed mapping.
    explicit HullTolerantMapping(const PiecewiseXForm& model, std::string failure = "cannot transform the points");
    ~HullTolerantMapping();
    HullTolerantMapping(const HullTolerantMapping&) = delete;
    HullTolerantMapping& operator=(const HullTolerantMapping&) = delete;

    // Maps n points (x, y pairs) in place. Throws Error when the host fails; the points are then
    // partly mapped.
    void Map(int32_t n, double* xy) const;
    // Maps n points in place as the class's Transform maps them, bit for bit, without its
    // tolerance: the lowest taking piece from 1 onwards, else piece 0. Always through the index,
    // so a call costs nothing that grows with the number of pieces. Throws as Map does.
    void MapByRegions(int32_t n, double* xy) const;
    double Reach() const { return reach; }

    // The piece whose transform maps (x, y).
    int32_t MappingPiece(double x, double y) const;

private:
    struct Box {
        double minX, maxX, minY, maxY;
    };
    // What a point test needs of a piece.
    struct Candidate {
        Box box;
        const Jmos_PolygonRecord* outline;
        int32_t piece;
    };

    // The lowest piece from 1 onwards that takes the point by the class's rule, or 0.
    int32_t TakingPiece(double x, double y) const;
    // Where a point goes that no piece takes: the piece from 1 onwards nearest to it within
    // reach, else piece 0.
    int32_t PieceForUntaken(double x, double y) const;
    static bool Takes(const Candidate& candidate, double x, double y);
    double OutlineDistance(int32_t piece, Point p) const;
    // The cell of a finite point, or -1 outside the grid.
    int64_t CellOf(double x, double y) const;
    // Candidates of a cell merged with the wide pieces, ascending by piece; calls
    // visit(candidate) until it answers true. Returns whether one did.
    template <typename Visit>
    bool VisitCandidates(int64_t cell, Visit&& visit) const;
    // Maps the points at the indices (ascending) through one piece, in place.
    void MapGroup(int32_t piece, const int32_t* indices, int32_t m, double* xy) const;
    // Small batches: every point located through the index (with or without the tolerance),
    // then piece after piece.
    void MapThroughIndex(int32_t n, double* xy, bool tolerant) const;
    // Large batches: the class's Transform, then the points piece 0 took that lie within reach
    // of a piece through that piece.
    void MapThroughClass(int32_t n, double* xy) const;

    const PiecewiseXForm& model;
    std::string failure;
    double reach = 0.0;
    // For a nearest-side model: the piece that takes a finite point no region takes.
    std::unique_ptr<NearestSideLocator> nearestSide;
    // Piece i at i: the class's box of its source region, and whether it has one.
    std::vector<Candidate> pieces;
    std::vector<char> hasBox;
    // Piece i's outline is outlinePoints[outlineStart[i], outlineStart[i + 1]).
    std::vector<size_t> outlineStart;
    std::vector<Point> outlinePoints;
    // A grid of cells over the finite boxes, each listing, ascending, the pieces whose box grown
    // by reach meets it: cellPieces[cellStart[c], cellStart[c + 1]). Pieces with a box that is
    // not finite or that covers much of the grid are listed once in `wide` instead.
    double halfMinX = 0, halfMinY = 0, cellWidth = 1, cellHeight = 1; // in halved units
    int32_t columns = 0, rows = 0;
    std::vector<size_t> cellStart;
    std::vector<int32_t> cellPieces;
    std::vector<int32_t> wide;
};

} // namespace piecewise::kit

#endif
