// Exact inverses of single steps.
//
// The linear part is first scaled by a power of two that brings its largest coefficient into
// [1, 2). Scaling by a power of two is exact, so the result is still the true inverse; it only
// keeps the determinant and the adjugate clear of overflow and underflow for coefficients of
// any magnitude. The results are the inverse matrix itself (adjugate over determinant), not an
// arbitrary multiple of it, so that inverting twice gives back the original coefficients
// whenever the arithmetic is exact, and close to them otherwise.
#include <cmath>
#include <cstring>

#include "jxfr/XForm.h"

namespace hk::xfr {

namespace {

bool AllFinite(const double* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// The exponent that brings the largest magnitude into [1, 2); false when all are zero or one is
// not finite.
bool ScaleExponent(const double* values, const int* indices, int count, int& exponent)
{
    double largest = 0.0;
    for (int i = 0; i < count; ++i) {
        const double v = std::fabs(values[indices[i]]);
        if (!std::isfinite(v)) {
            return false;
        }
        if (v > largest) {
            largest = v;
        }
    }
    if (largest == 0.0) {
        return false;
    }
    exponent = std::ilogb(largest);
    return true;
}

bool InvertAffine(const double c[6], double out[6])
{
    static const int kLinear[4] = {0, 1, 3, 4};
    int e = 0;
    if (!ScaleExponent(c, kLinear, 4, e) || !std::isfinite(c[2]) || !std::isfinite(c[5])) {
        return false;
    }
    const double a = std::ldexp(c[0], -e);
    const double b = std::ldexp(c[1], -e);
    const double d = std::ldexp(c[3], -e);
    const double f = std::ldexp(c[4], -e);
    const double det = a * f - b * d;
    if (det == 0.0 || !std::isfinite(det)) {
        return false;
    }
    double r[6];
    r[0] = std::ldexp(f / det, -e);
    r[1] = std::ldexp(-b / det, -e);
    r[3] = std::ldexp(-d / det, -e);
    r[4] = std::ldexp(a / det, -e);
    r[2] = -(r[0] * c[2] + r[1] * c[5]);
    r[5] = -(r[3] * c[2] + r[4] * c[5]);
    if (!AllFinite(r, 6)) {
        return false;
    }
    std::memcpy(out, r, sizeof r);
    return true;
}

bool InvertProjective(const double h[9], double out[9])
{
    static const int kAll[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    int e = 0;
    if (!ScaleExponent(h, kAll, 9, e)) {
        return false;
    }
    double m[9];
    for (int i = 0; i < 9; ++i) {
        m[i] = std::ldexp(h[i], -e);
    }
    double adj[9];
    adj[0] = m[4] * m[8] - m[5] * m[7];
    adj[1] = m[2] * m[7] - m[1] * m[8];
    adj[2] = m[1] * m[5] - m[2] * m[4];
    adj[3] = m[5] * m[6] - m[3] * m[8];
    adj[4] = m[0] * m[8] - m[2] * m[6];
    adj[5] = m[2] * m[3] - m[0] * m[5];
    adj[6] = m[3] * m[7] - m[4] * m[6];
    adj[7] = m[1] * m[6] - m[0] * m[7];
    adj[8] = m[0] * m[4] - m[1] * m[3];
    const double det = m[0] * adj[0] + m[1] * adj[3] + m[2] * adj[6];
    if (det == 0.0 || !std::isfinite(det)) {
        return false;
    }
    double r[9];
    for (int i = 0; i < 9; ++i) {
        r[i] = std::ldexp(adj[i] / det, -e);
    }
    if (!AllFinite(r, 9)) {
        return false;
    }
    std::memcpy(out, r, sizeof r);
    return true;
}

} // namespace

bool InvertStep(const Step& step, Step& out)
{
    switch (step.kind) {
    case JXFR_STEP_AFFINE: {
        double r[6];
        if (!InvertAffine(step.forward, r)) {
            return false;
        }
        MakeAffine(out, r);
        return true;
    }
    case JXFR_STEP_PROJECTIVE: {
        double r[9];
        if (!InvertProjective(step.forward, r)) {
            return false;
        }
        MakeProjective(out, r);
        return true;
    }
    case JXFR_STEP_POLYNOMIAL:
        if (!step.hasInverse) {
            return false;
        }
        out = step;
        std::memcpy(out.forward, step.inverse, sizeof out.forward);
        std::memcpy(out.inverse, step.forward, sizeof out.inverse);
        return true;
    default:
        return false;
    }
}

bool StepIsInvertible(const Step& step)
{
    if (step.kind == JXFR_STEP_POLYNOMIAL) {
        return true;
    }
    Step scratch;
    return InvertStep(step, scratch);
}

int32_t FirstNonFinite(const Step& step)
{
    const int32_t count = ForwardCount(step);
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(step.forward[i])) {
            return i;
        }
    }
    if (step.kind == JXFR_STEP_POLYNOMIAL && step.hasInverse) {
        for (int32_t i = 0; i < count; ++i) {
            if (!std::isfinite(step.inverse[i])) {
                return count + i;
            }
        }
    }
    return -1;
}

const char* KindName(const Step& step)
{
    switch (step.kind) {
    case JXFR_STEP_AFFINE:
        return "affine";
    case JXFR_STEP_PROJECTIVE:
        return "projective";
    default:
        return "polynomial";
    }
}

} // namespace hk::xfr
