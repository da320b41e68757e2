// Internal to the region service: the exact turn direction of three points.
//
// Every boundary decision (point on an edge, which side of an edge) rests on this sign, so it
// must be exact: a point that lies on an edge in real arithmetic has to be found on it even when
// the edge's slope has no double representation. The inline part is a floating-point filter
// that settles almost every call; only nearly collinear triples reach the exact fallback.
// Exact for finite coordinates whose differences and products neither overflow nor underflow.
#ifndef HOSTKIT_JMOS_TURN_DIRECTION_H
#define HOSTKIT_JMOS_TURN_DIRECTION_H

namespace hk::mos {

// The sign of the determinant evaluated without rounding: +1, -1 or 0.
int OrientationExact(double ax, double ay, double bx, double by, double cx, double cy);

// Bound on the rounding error of the determinant relative to the sum of the magnitudes of its
// two products (three roundings of the differences, two products and the difference), with
// eps the unit roundoff 2^-53.
inline constexpr double kOrientationErrorBound = (3.0 + 16.0 * 1.1102230246251565e-16) * 1.1102230246251565e-16;

inline int SignOf(double value)
{
    return (value > 0.0) - (value < 0.0);
}

// +1 when c lies left of the line a -> b (a, b, c counterclockwise), -1 when right, 0 when the
// three points are collinear.
inline int Orientation(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double detLeft = (ax - cx) * (by - cy);
    const double detRight = (ay - cy) * (bx - cx);
    const double det = detLeft - detRight;
    // Rounded differences and products keep their signs, so when the two products differ in sign
    // (or one is zero) the sign of det is already certain.
    double detSum;
    if (detLeft > 0.0) {
        if (detRight <= 0.0)
            return SignOf(det);
        detSum = detLeft + detRight;
    } else if (detLeft < 0.0) {
        if (detRight >= 0.0)
            return SignOf(det);
        detSum = -detLeft - detRight;
    } else {
        return SignOf(det);
    }
    const double bound = kOrientationErrorBound * detSum;
    if (det >= bound || -det >= bound)
        return SignOf(det);
    return OrientationExact(ax, ay, bx, by, cx, cy);
}

} // namespace hk::mos

#endif
