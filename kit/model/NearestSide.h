// Nearest-side outside: a point that no piece takes goes through the piece nearest to it, at
// any distance. The nearest piece is the one with the least distance from the point to its
// outline; the nearest outline point lies on an edge of the hull (an edge of one piece only).
// Where several pieces are equally near (the point's nearest hull point is a vertex, and every
// piece at that vertex is as near), the first of them in the model's order wins, as the first
// triangle of the file does in the tinshift of the triangulation file format.
#ifndef PIECEWISE_KIT_NEARESTSIDE_H
#define PIECEWISE_KIT_NEARESTSIDE_H

#include <cstdint>
#include <memory>

#include "piecewise/kit/Geometry.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

class NearestSideLocator {
public:
    // Reads the source outlines of pieces 1 onwards of the model (which it does not keep).
    // Throws Error when memory is short.
    explicit NearestSideLocator(const PiecewiseXForm& model);
    ~NearestSideLocator();
    NearestSideLocator(const NearestSideLocator&) = delete;
    NearestSideLocator& operator=(const NearestSideLocator&) = delete;

    // The piece nearest to p; 0 for a point that is not finite or a model without pieces.
    int32_t PieceFor(Point p) const;

private:
    struct Index;
    std::unique_ptr<Index> index;
};

} // namespace piecewise::kit

#endif
