// pwxform check's cost against one fit of the same points: the triangles' leave-one-out errors
// (each point's star re-triangulated, the hull's points through the others' outside rule) on
// 500, 5,000 and 20,000 points under each outside rule, the spline's closed form up to 10,000,
// and, where it can be run, a refit per point.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "check/SplineLeaveOneOut.h"
#include "fit/ThinPlateSpline.h"
#include "piecewise/kit/Check.h"
#include "piecewise/kit/Fit.h"

namespace {

using namespace piecewise::kit;

// Scattered sources on a scan's pixel plane under a smooth map with noise, as a georeferencing
// user's points are.
std::vector<PointPair> Points(int64_t count)
{
    // The count is the seed, so every benchmark of a given size gets the same points on each run,
    // and a check, a fit and the refits of that size can be compared directly.
    std::mt19937 random(static_cast<uint32_t>(count));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::vector<PointPair> points;
    for (int64_t i = 0; i < count; ++i) {
        double x = 8000 * unit(random), y = 6000 * unit(random);
        // Braced initialisers are evaluated left to right, so the noise for the first target
        // coordinate is drawn before the second and the sequence is fixed. Without noise, the
        // source (8000, 6000) would go to 500000 + 16000 + 480 = 516480 and 7000000 - 12000 + 128
        // = 6988128; the cross and square terms keep the map from being affine.
        points.push_back(
            {{x, y}, {500000 + 2 * x + 1e-5 * x * y + noise(random), 7000000 - 2 * y + 2e-6 * x * x + noise(random)}});
    }
    return points;
}

FitOptions Spline()
{
    FitOptions options;
    options.method = FitMethod::ThinPlateSpline;
    return options;
}

void BM_FitTriangles(benchmark::State& state)
{
    // Built before the timed loop, so generating the points is not part of the measurement.
    std::vector<PointPair> points = Points(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fit(points, FitOptions{}));
    }
}

void BM_CheckTriangles(benchmark::State& state)
{
    std::vector<PointPair> points = Points(state.range(0));
    for (auto _ : state) {
        // Default options, to be read against BM_FitTriangles at the same count: the quotient of
        // the two times is the check's cost in fits.
        benchmark::DoNotOptimize(Check(points, CheckOptions{}));
    }
}

FitOptions Outside(int64_t kind)
{
    FitOptions options;
    // Any kind other than 0 or 1 selects nearest-centroid; there is no range check.
    options.outside = kind == 0   ? OutsideKind::Skirt
                      : kind == 1 ? OutsideKind::NearestSide
                                  : OutsideKind::NearestCentroid;
    return options;
}

// Arguments: the points, then the outside rule (0 skirt, 1 nearest-side, 2 nearest-centroid).
void BM_FitOutside(benchmark::State& state)
{
    std::vector<PointPair> points = Points(state.range(0));
    FitOptions options = Outside(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fit(points, options));
    }
}

void BM_CheckOutside(benchmark::State& state)
{
    std::vector<PointPair> points = Points(state.range(0));
    CheckOptions options;
    // Takes its fit options from the same helper as BM_FitOutside, so both time the same rule for
    // equal arguments.
    options.fit = Outside(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Check(points, options));
    }
}

// A refit without each point in turn: what the fast path replaces.
void BM_RefitsTriangles(benchmark::State& state)
{
    std::vector<PointPair> points = Points(state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) {
            // A fresh copy for each point left out, since erase removes an element for good. The
            // copy and the shift are inside the timed loop and count towards the refit's time.
            std::vector<PointPair> others = points;
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
            FitResult fitted = Fit(others, FitOptions{});
            // Map works in place on this buffer, so the left-out source is copied here and the
            // points stay unchanged for the next refit.
            double xy[2] = {points[i].source.x, points[i].source.y};
            fitted.model.Map(xy);
            benchmark::DoNotOptimize(xy);
        }
    }
}

void BM_FitSplineModel(benchmark::State& state)
{
    std::vector<PointPair> points = Points(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fit(points, Spline()));
    }
}

void BM_SolveSpline(benchmark::State& state)
{
    std::vector<PointPair> points = Points(state.range(0));
    for (auto _ : state) {
        // Calls the spline's solver directly rather than through the kit's Fit, so that
        // BM_FitSplineModel at the same count shows what the rest of Fit adds.
        benchmark::DoNotOptimize(ThinPlateSpline::Fit(points));
    }
}

void BM_CheckSpline(benchmark::State& state)
{
    std::vector<PointPair> points = Points(state.range(0));
    CheckOptions options;
    // The same method that Spline() sets, here on the fit options nested in the check's.
    options.fit.method = FitMethod::ThinPlateSpline;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Check(points, options));
    }
}

void BM_RefitsSpline(benchmark::State& state)
{
    std::vector<PointPair> points = Points(state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) {
            std::vector<PointPair> others = points;
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
            benchmark::DoNotOptimize(ThinPlateSpline::Fit(others)->Evaluate(points[i].source));
        }
    }
}

} // namespace

BENCHMARK(BM_FitTriangles)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckTriangles)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
// Three sizes by two rules make six runs, nearest-side and nearest-centroid at each size.
BENCHMARK(BM_FitOutside)->ArgsProduct({{500, 5000, 20000}, {1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckOutside)->ArgsProduct({{500, 5000, 20000}, {1, 2}})->Unit(benchmark::kMillisecond);
// One iteration is already a full round of refits: 500 points mean 500 fits of 499 points each.
BENCHMARK(BM_RefitsTriangles)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FitSplineModel)->Arg(500)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SolveSpline)->Arg(500)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CheckSpline)->Arg(500)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
// A single round at 200 points is 200 solves of 199 points each.
BENCHMARK(BM_RefitsSpline)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
