// The point loops: one pass over the whole matrix per step, in place. With a stride of one
// double (the layout jgda makes) each pass reads and writes two contiguous rows, which the
// compiler vectorises; any other stride takes the same loop with a run-time stride.
#include <cstddef>
#include <limits>

#include "jxfr/XForm.h"

namespace hk::xfr {

namespace {

// Stride as a template constant (1) or a run-time value (0 = use `runtime`).
template <std::ptrdiff_t Fixed>
struct Stride {
    std::ptrdiff_t runtime;
    std::ptrdiff_t operator()() const { return Fixed != 0 ? Fixed : runtime; }
};

template <std::ptrdiff_t Fixed>
void Affine(const double* c, double* x, double* y, int64_t n, Stride<Fixed> stride)
{
    const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5];
    const std::ptrdiff_t s = stride();
    for (int64_t k = 0; k < n; ++k) {
        const double px = x[k * s];
        const double py = y[k * s];
        x[k * s] = c0 * px + c1 * py + c2;
        y[k * s] = c3 * px + c4 * py + c5;
    }
}

template <std::ptrdiff_t Fixed>
void Projective(const double* h, double* x, double* y, int64_t n, Stride<Fixed> stride)
{
    const double h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4], h5 = h[5], h6 = h[6], h7 = h[7], h8 = h[8];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::ptrdiff_t s = stride();
    for (int64_t k = 0; k < n; ++k) {
        const double px = x[k * s];
        const double py = y[k * s];
        const double w = h6 * px + h7 * py + h8;
        // A point at infinity has no image: dividing by NaN says so, and a select on the divisor
        // keeps the loop free of branches, so that it stays vectorisable.
        const double divisor = w == 0.0 ? nan : w;
        x[k * s] = (h0 * px + h1 * py + h2) / divisor;
        y[k * s] = (h3 * px + h4 * py + h5) / divisor;
    }
}

template <int Order, std::ptrdiff_t Fixed>
void Polynomial(const double* a, const double* b, double* x, double* y, int64_t n, Stride<Fixed> stride)
{
    const std::ptrdiff_t s = stride();
    for (int64_t k = 0; k < n; ++k) {
        const double px = x[k * s];
        const double py = y[k * s];
        double X = a[0] + a[1] * px + a[2] * py;
        double Y = b[0] + b[1] * px + b[2] * py;
        if constexpr (Order >= 2) {
            const double xx = px * px, xy = px * py, yy = py * py;
            X += a[3] * xx + a[4] * xy + a[5] * yy;
            Y += b[3] * xx + b[4] * xy + b[5] * yy;
            if constexpr (Order >= 3) {
                const double xxx = xx * px, xxy = xx * py, xyy = px * yy, yyy = yy * py;
                X += a[6] * xxx + a[7] * xxy + a[8] * xyy + a[9] * yyy;
                Y += b[6] * xxx + b[7] * xxy + b[8] * xyy + b[9] * yyy;
            }
        }
        x[k * s] = X;
        y[k * s] = Y;
    }
}

template <std::ptrdiff_t Fixed>
void ApplyStep(const StoredStep& step, double* x, double* y, int64_t n, Stride<Fixed> stride)
{
    const double* forward = ValuesOf(&step);
    switch (step.kind) {
    case JXFR_STEP_AFFINE:
        Affine(forward, x, y, n, stride);
        break;
    case JXFR_STEP_PROJECTIVE:
        Projective(forward, x, y, n, stride);
        break;
    case JXFR_STEP_POLYNOMIAL: {
        const double* a = forward;
        const double* b = forward + TermCount(step.order);
        if (step.order == 1) {
            Polynomial<1>(a, b, x, y, n, stride);
        } else if (step.order == 2) {
            Polynomial<2>(a, b, x, y, n, stride);
        } else {
            Polynomial<3>(a, b, x, y, n, stride);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

void ApplySteps(const jxfr_XForm* xform, double* x, double* y, int64_t count, std::ptrdiff_t stride)
{
    const StoredStep* step = FirstStepOf(xform);
    for (int32_t i = 0; i < xform->stepCount; ++i) {
        if (stride == 1) {
            ApplyStep(*step, x, y, count, Stride<1>{1});
        } else {
            ApplyStep(*step, x, y, count, Stride<0>{stride});
        }
        step = NextOf(step);
    }
}

} // namespace hk::xfr
