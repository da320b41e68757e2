// Exact images of lines through a model. Inside an affine piece the image of a segment is a
// segment, so the image of a segment that crosses several pieces is the polyline through the
// images of the points where it crosses their boundaries: a vertex goes at every crossing. Inside
// a piece that bends lines (a poly2 or poly3 default piece), the part is halved until the polyline
// lies within the tolerance of the true image. Each crossing is computed from the segment's
// endpoints taken in one order (the lexicographically smaller first) and from the boundary edge
// taken likewise, so two paths that share a segment get bit-identical new vertices on it, in
// either direction. Vertex images come from Model::Map (MapInverse), as `transform` gives them.
#ifndef PIECEWISE_KIT_SEGMENTSPLIT_H
#define PIECEWISE_KIT_SEGMENTSPLIT_H

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

struct SegmentSplitOptions {
    bool inverse = false;   // through the model's inverse: the destination regions are split on
    bool split = true;      // false: the vertices alone are mapped
    double tolerance = 0.0; // target units; 0: 1e-6 of the target extent's diagonal (or 1e-6)
};

class PIECEWISE_KIT_API SegmentSplitter {
public:
    // Reads the pieces' boundaries from the model, which must outlive this object and not
    // change meanwhile. Throws Error for a tolerance that is not positive and finite (or 0).
    SegmentSplitter(const Model& model, SegmentSplitOptions options);
    ~SegmentSplitter();
    SegmentSplitter(const SegmentSplitter&) = delete;
    SegmentSplitter& operator=(const SegmentSplitter&) = delete;

    // The image of the path through path[0], path[1], ...; a closed path (a ring, its first
    // point not repeated) also has the segment from its last point back to its first. The image
    // replaces out: its vertices in the path's order, each input vertex's image among them, a
    // closed path's image again without the repeated point. Returns false, with out holding
    // what was mapped, when a point of the image has no value (NaN: outside a model that gives
    // none there), a part of the path between its vertices included. May run on many threads at once. Throws Error when
    // the model fails. along, when given, gets for each point of out where it came from on the path: i + t for the
    // point a fraction t along the segment from path[i] (for carrying Z and M over).
    bool MapPath(std::span<const Point> path, bool closed, std::vector<Point>& out,
                 std::vector<double>* along = nullptr) const;

    // The points strictly inside the segment a-b where it crosses a piece boundary, from a to b;
    // the same points, reversed, for b-a.
    std::vector<Point> Crossings(Point a, Point b) const;

    double Tolerance() const { return tolerance; }
    // Whether any piece bends lines, so that parts are halved.
    bool Bends() const { return bends; }

private:
    struct EdgeIndex;

    void MapPoints(std::span<double> xy) const;
    // Whether the middle of every part between neighbouring points has an image.
    bool PartsHaveImages(const std::vector<Point>& points, bool closed) const;
    // The points between a and b (fractions ta and tb along their segment) that bring the
    // polyline within the tolerance, in order from a, each with its fraction.
    void Refine(Point a, Point b, Point imageA, Point imageB, double ta, double tb, int depth, std::vector<Point>& out,
                std::vector<double>& fractions) const;

    const Model& model; // borrowed
    SegmentSplitOptions options;
    double tolerance = 0.0;
    bool bends = false;
    bool gapsHaveNoImage = false; // the model gives no value outside its pieces
    std::unique_ptr<EdgeIndex> edges;
};

} // namespace piecewise::kit

#endif
