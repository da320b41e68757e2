// The interpolating thin-plate spline of a set of control points: for each target axis
// f(p) = a0 + a1 x + a2 y + sum_i w_i U(|p - p_i|) with U(r) = r^2 log r, the weights and the
// affine part solved together so that f is exact at every control point.
#ifndef PIECEWISE_KIT_THINPLATESPLINE_H
#define PIECEWISE_KIT_THINPLATESPLINE_H

#include <array>
#include <optional>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

class ThinPlateSpline {
public:
    // Nothing when the points do not determine a spline (fewer than three, all on one line, or
    // a source point repeated).
    static std::optional<ThinPlateSpline> Fit(const std::vector<PointPair>& pairs);

    Point Evaluate(Point p) const;
    // out[i] = Evaluate(in[i]); large batches are shared among threads.
    void EvaluateMany(const std::vector<Point>& in, std::vector<Point>& out) const;

    // The affine part in the caller's units: X = c0 x + c1 y + c2, Y = c3 x + c4 y + c5.
    std::array<double, 6> AffinePart() const;
    size_t ControlCount() const { return centreX.size(); }

private:
    ThinPlateSpline() = default;
    void EvaluateRange(const Point* in, Point* out, size_t count) const;

    // Sources are centred and scaled to about [-1, 1] so that the system stays well conditioned;
    // targets are taken relative to their mean.
    Point centre;
    double scale = 1.0;
    Point targetMean;
    std::vector<double> centreX, centreY; // scaled control sources
    std::vector<double> weightX, weightY;
    std::array<double, 3> affineX{}, affineY{}; // in scaled source units, relative targets
};

} // namespace piecewise::kit

#endif
