/*
 * Benchmark bodies that time a model, or the plain affine loop, over a batch of points or a raster
 * cut into windows. Each prepares its buffers before the timed loop, so only the mapping is
 * measured, and afterwards tells CountPoints how many points one iteration handled, which makes
 * model and baseline comparable per point.
 */
#include "support/Runs.h"

#include "hostkit/jerr.h"
#include "hostkit/jgda.h"
#include "support/Ratios.h"
#include "support/TriangulatedModels.h"

namespace pwbench {
namespace {

// The baselines apply this in place to the same buffer over and over. Its linear part has
// determinant 1.0001 * 0.9999 + 0.0002 * 0.0001 = 1.00000001, so the values barely grow from pass
// to pass.
const double kBaselineAffine[6] = {1.0001, 0.0002, 3.0, -0.0001, 0.9999, -2.0};

// True when the call left a report, which is released; the run then stops with `what`.
bool Failed(benchmark::State& state, Jerr_ErrorReport*& err, const char* what)
{
    if (err == nullptr) {
        return false;
    }
    jerr_DeleteErrorReportEx(&err);
    // SkipWithError does not leave the caller's loop, so callers must break or return on true.
    state.SkipWithError(what);
    return true;
}

} // namespace

void BaselineBatch(benchmark::State& state)
{
    std::vector<double> buffer = UniformPoints(kPoints, {0, 0, 1000, 1000}, 3);
    for (auto _ : state) {
        AffineInPlace(buffer.data(), kPoints, kBaselineAffine);
        benchmark::ClobberMemory();
    }
    CountPoints(state, kPoints);
}

void BaselineWindows(benchmark::State& state)
{
    std::vector<double> buffer(2 * kWindow * kWindow, 0.5);
    for (auto _ : state) {
        // 16 x 16 = 256 windows of 65,536 points make 16,777,216, the kPixels counted below.
        for (int32_t w = 0; w < (kRaster / kWindow) * (kRaster / kWindow); ++w) {
            AffineInPlace(buffer.data(), kWindow * kWindow, kBaselineAffine);
            benchmark::ClobberMemory();
        }
    }
    CountPoints(state, kPixels);
}

void MapBatch(benchmark::State& state, const PiecewiseXForm& model, const std::vector<double>& input)
{
    std::vector<double> source = input;
    std::vector<double> output(source.size());
    const auto n = static_cast<int32_t>(source.size() / 2);
    for (auto _ : state) {
        Jerr_ErrorReport* err = nullptr;
        model.Transform(n, source.data(), output.data(), &err);
        if (Failed(state, err, "Transform failed")) {
            break;
        }
        benchmark::ClobberMemory();
    }
    CountPoints(state, n);
}

void MapRaster(benchmark::State& state, PiecewiseXForm& model, const double affine[6])
{
    model.SetupAppendedAffine(affine);
    std::vector<double> points(2 * kWindow * kWindow);
    for (auto _ : state) {
        for (int32_t row = 0; row < kRaster; row += kWindow) {
            for (int32_t column = 0; column < kRaster; column += kWindow) {
                Jgda_Window window{kWindow, kWindow, column, row};
                Jerr_ErrorReport* err = nullptr;
                model.TransformWindow(&window, points.data(), &err);
                if (Failed(state, err, "TransformWindow failed")) {
                    // A break would leave only the column loop and go on with the next row.
                    return;
                }
                benchmark::ClobberMemory();
            }
        }
    }
    CountPoints(state, kPixels);
}

} // namespace pwbench
