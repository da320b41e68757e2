// Warp of a 4096 x 4096 RGB image through a model of about 500 pieces (17 x 17 control points
// bent smoothly, their Delaunay triangles and an affine default piece), on one thread and on
// every core: the array warp, on GDAL's warper over in-memory datasets (bilinear, exact mapping and
// the default error threshold).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <thread>

#ifdef PW_HAVE_KIT
#include "fit/ControlPointFit.h"
#include "piecewise/kit/ArrayWarp.h"
#include "sample/SampleData.h"

namespace {

constexpr int32_t kSide = 4096;

struct WarpCase {
    piecewise::kit::SampleImage image;
    std::unique_ptr<PiecewiseXForm> forward;
    int32_t pieces = 0;
};

const WarpCase& Case()
{
    static const WarpCase* built = [] {
        auto* c = new WarpCase;
        c->image = piecewise::kit::MakeSampleImage(kSide, kSide);
        piecewise::kit::ControlPoints points;
        const int32_t steps = 16;
        for (int32_t j = 0; j <= steps; ++j) {
            for (int32_t i = 0; i <= steps; ++i) {
                piecewise::kit::Point source{kSide * double(i) / steps, kSide * double(j) / steps};
                points.pairs.push_back({source, piecewise::kit::SampleBend(source, kSide, kSide)});
                points.lines.push_back(j * (steps + 1) + i + 1);
            }
        }
        piecewise::kit::BuiltModel fitted =
            piecewise::kit::FitControlPoints(points, piecewise::kit::DefaultKind::Affine, "bench");
        c->forward = std::move(fitted.model);
        c->pieces = c->forward->PieceCount();
        return c;
    }();
    return *built;
}

// Arguments: threads, error threshold in thousandths of a pixel.
void BM_Warp4096(benchmark::State& state)
{
    const WarpCase& c = Case();
    piecewise::kit::ArrayWarpRequest request;
    request.samples = c.image.rgb.data();
    request.byteCount = c.image.rgb.size();
    request.dataType = "Byte";
    request.width = c.image.width;
    request.height = c.image.height;
    request.bands = 3;
    request.threads = static_cast<int32_t>(state.range(0));
    request.errorThreshold = static_cast<double>(state.range(1)) / 1000;
    double pixels = 0;
    for (auto _ : state) {
        piecewise::kit::ArrayWarpResult out = piecewise::kit::WarpArray(*c.forward, request);
        benchmark::DoNotOptimize(out.samples.data());
        pixels = double(out.width) * out.height;
    }
    state.counters["pieces"] = c.pieces;
    state.counters["threads"] = double(request.threads);
    state.counters["pixels"] = pixels;
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

int AllCores()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

BENCHMARK(BM_Warp4096)
    ->Args({1, 0})
    ->Args({1, 125})
    ->Args({AllCores(), 0})
    ->Args({AllCores(), 125})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
#endif

BENCHMARK_MAIN();
