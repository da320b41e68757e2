// An affine transform of a million points through jxfr_Transform, against the plain in-place
// loop a caller would write by hand over the same rows.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "hostkit/jgda.h"
#include "hostkit/jxfr.h"

namespace {

// Times jxfr_Transform with an affine, a projective and a third-order polynomial transform, next
// to a hand-written affine loop. Points builds a matrix of two rows, x and y, and Run maps that
// matrix onto itself, so every iteration starts from the results of the one before. The linear
// parts of the affine are close to the identity, which keeps the values from growing quickly over
// many iterations.
constexpr int32_t kPoints = 1000000;
const double kAffine[6] = {1.0000001, 0.0000002, 0.5, -0.0000003, 0.9999998, -0.25};
const double kProjective[9] = {1.0000001, 0.0000002, 0.5, -0.0000003, 0.9999998, -0.25, 1e-9, -2e-9, 1};

Jgda_BaseData* Points(int32_t count = kPoints)
{
    Jgda_BaseData* m = jgda_BaseDataCreate(2, count, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, nullptr);
    double* x = m->data;
    // yOffset counts bytes, not doubles, so the pointer goes through char* before the offset is
    // added.
    double* y = reinterpret_cast<double*>(reinterpret_cast<char*>(m->data) + m->yOffset);
    for (int32_t k = 0; k < count; ++k) {
        // The points run along a line from (0, 1000) at k = 0 to (999.999, -999.998) at k =
        // 999999.
        x[k] = k * 0.001;
        y[k] = 1000.0 - k * 0.002;
    }
    return m;
}

// Takes over xform: it is freed at the end, so a caller must pass a newly created transform and
// not use it afterwards.
void Run(benchmark::State& state, jxfr_XForm* xform, int32_t count = kPoints)
{
    Jgda_BaseData* m = Points(count);
    for (auto _ : state) {
        jxfr_Transform(xform, m, m, nullptr);
        benchmark::DoNotOptimize(m->data[0]);
        // Makes the compiler treat the written rows as observed, so the stores can't be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
    jgda_BaseDataDelete(m, nullptr);
    jxfr_XFormFree(&xform, nullptr);
}

void BM_JxfrAffine(benchmark::State& state)
{
    Run(state, jxfr_AffineCreate(kAffine, nullptr));
}

// Small batches show the fixed cost of a call (argument checks, the call log's branch).
void BM_JxfrAffineSmallBatch(benchmark::State& state)
{
    Run(state, jxfr_AffineCreate(kAffine, nullptr), static_cast<int32_t>(state.range(0)));
}

void BM_JxfrProjective(benchmark::State& state)
{
    Run(state, jxfr_ProjectiveCreate(kProjective, nullptr));
}

void BM_JxfrPolynomialOrder3(benchmark::State& state)
{
    // A cubic in two variables has 1 + 2 + 3 + 4 = 10 terms, hence ten coefficients per output
    // coordinate.
    const double fx[10] = {0.5, 1, 1e-7, 1e-9, 2e-9, 3e-9, 1e-13, 2e-13, 3e-13, 4e-13};
    const double fy[10] = {-0.25, 1e-7, 1, 3e-9, 2e-9, 1e-9, 4e-13, 3e-13, 2e-13, 1e-13};
    Run(state, jxfr_PolynomialCreate(3, fx, fy, nullptr, nullptr, nullptr));
}

void BM_PlainAffineLoop(benchmark::State& state)
{
    Jgda_BaseData* m = Points();
    double* x = m->data;
    double* y = reinterpret_cast<double*>(reinterpret_cast<char*>(m->data) + m->yOffset);
    const double* c = kAffine;
    for (auto _ : state) {
        for (int32_t k = 0; k < kPoints; ++k) {
            // Both inputs are read before either is overwritten, because the new y still needs the
            // old x.
            const double px = x[k];
            const double py = y[k];
            x[k] = c[0] * px + c[1] * py + c[2];
            y[k] = c[3] * px + c[4] * py + c[5];
        }
        benchmark::DoNotOptimize(m->data[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    jgda_BaseDataDelete(m, nullptr);
}

BENCHMARK(BM_JxfrAffine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAffineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JxfrAffineSmallBatch)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(BM_JxfrProjective)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JxfrPolynomialOrder3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
