// The exact fallback of the orientation test, with error-free transformations: every difference
// and product is split into a rounded value and its exact error, and the sixteen parts of the
// determinant are summed into a non-overlapping expansion whose largest part carries the sign.
#include "jmos/TurnDirection.h"

#include <cmath>

namespace hk::mos {
namespace {

struct Pair {
    double high;
    double low;
};

inline Pair TwoDiff(double a, double b)
{
    const double x = a - b;
    const double bVirtual = a - x;
    const double aVirtual = x + bVirtual;
    const double bRound = bVirtual - b;
    const double aRound = a - aVirtual;
    return {x, aRound + bRound};
}

inline Pair TwoProduct(double a, double b)
{
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}

// Adds b to the expansion e[0..length) in place; returns the new length (length + 1).
inline int GrowExpansion(double* e, int length, double b)
{
    double q = b;
    for (int i = 0; i < length; ++i) {
        const double sum = q + e[i];
        const double bVirtual = sum - q;
        const double aVirtual = sum - bVirtual;
        const double error = (q - aVirtual) + (e[i] - bVirtual);
        e[i] = error;
        q = sum;
    }
    e[length] = q;
    return length + 1;
}

} // namespace

int OrientationExact(double ax, double ay, double bx, double by, double cx, double cy)
{
    const Pair acx = TwoDiff(ax, cx);
    const Pair acy = TwoDiff(ay, cy);
    const Pair bcx = TwoDiff(bx, cx);
    const Pair bcy = TwoDiff(by, cy);
    // det = acx * bcy - acy * bcx, each factor the exact sum of its two parts.
    const double leftX[2] = {acx.high, acx.low};
    const double leftY[2] = {bcy.high, bcy.low};
    const double rightX[2] = {acy.high, acy.low};
    const double rightY[2] = {bcx.high, bcx.low};
    double expansion[17] = {};
    int length = 0;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const Pair plus = TwoProduct(leftX[i], leftY[j]);
            const Pair minus = TwoProduct(rightX[i], rightY[j]);
            length = GrowExpansion(expansion, length, plus.low);
            length = GrowExpansion(expansion, length, plus.high);
            length = GrowExpansion(expansion, length, -minus.low);
            length = GrowExpansion(expansion, length, -minus.high);
        }
    }
    // The parts do not overlap and grow in magnitude: the last non-zero one decides the sign.
    for (int i = length - 1; i >= 0; --i) {
        if (expansion[i] != 0.0)
            return SignOf(expansion[i]);
    }
    return 0;
}

} // namespace hk::mos
