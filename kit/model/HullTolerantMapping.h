// Mapping points through a model as the class does, with one tolerance: a point that no piece's
// region takes but that lies within a hair (1e-9 of the pieces' extent) of a piece goes through
// that piece instead of piece 0. The image of a point on the hull of a triangle model rounds to
// either side of the image hull; without this, half of them would come back through piece 0.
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
    // The model is borrowed and must outlive the mapping. Throws Error when the host cannot
    // copy it. `failure` begins the message of a failed mapping.
    explicit HullTolerantMapping(const PiecewiseXForm& model, std::string failure = "cannot transform the points");
    ~HullTolerantMapping();
    HullTolerantMapping(const HullTolerantMapping&) = delete;
    HullTolerantMapping& operator=(const HullTolerantMapping&) = delete;

    // Maps n points (x, y pairs) in place. Throws Error when the host fails.
    void Map(int32_t n, double* xy) const;
    double Reach() const { return reach; }

private:
    // The piece 1 onwards nearest to p within reach, or 0.
    int32_t NearPiece(Point p) const;

    const PiecewiseXForm& model;
    std::string failure;
    // The same pieces with a piece 0 giving NaN, to mark the points no region takes: the model
    // itself when its piece 0 already has no value, else the copy.
    const PiecewiseXForm* marking = nullptr;
    std::unique_ptr<PiecewiseXForm> markingCopy;
    double reach = 0.0;
    // For a nearest-side model: the piece that takes a point no region takes.
    std::unique_ptr<NearestSideLocator> nearestSide;
    std::vector<std::vector<Point>> outlines; // of piece i at i
    // A grid of cells over the pieces' extent, each listing the pieces whose box grown by reach
    // meets it.
    double minX = 0, minY = 0, cellWidth = 1, cellHeight = 1;
    int32_t columns = 0, rows = 0;
    std::vector<std::vector<int32_t>> cells;
};

} // namespace piecewise::kit

#endif
