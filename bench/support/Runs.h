// The runs that the benchmarks share: a million-point batch and a 4096 x 4096 raster in
// 256 x 256 windows, each through a model and through the plain affine loop they are compared with.
#ifndef PWBENCH_RUNS_H
#define PWBENCH_RUNS_H

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "piecewise/PiecewiseXForm.h"

namespace pwbench {

constexpr int32_t kPoints = 1000000;
constexpr int32_t kRaster = 4096;
constexpr int32_t kWindow = 256;
constexpr int64_t kPixels = static_cast<int64_t>(kRaster) * kRaster;

// The baseline of a batch: one affine in place over kPoints points.
void BaselineBatch(benchmark::State& state);
// The baseline of a raster: the same loop over one window's buffer, once per window.
void BaselineWindows(benchmark::State& state);

// Every point of `input` (x, y pairs) through the model into a separate buffer, per iteration.
void MapBatch(benchmark::State& state, const PiecewiseXForm& model, const std::vector<double>& input);
// Every window of the raster through the model, with `affine` as its appended affine.
void MapRaster(benchmark::State& state, PiecewiseXForm& model, const double affine[6]);

} // namespace pwbench

#endif
