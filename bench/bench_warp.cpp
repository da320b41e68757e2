// Warp of a 4096 x 4096 RGB image through a model of about 500 pieces (17 x 17 control points
// bent smoothly, their Delaunay triangles and an affine default piece), on one thread and on
// every core: the tool's own tiled path (256 x 256 tiles through TransformWindow, bilinear).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <thread>

#ifdef PW_HAVE_KIT
#include "fit/ControlPointFit.h"
#include "model/ModelInverse.h"
#include "raster/Warp.h"
#include "sample/SampleData.h"

namespace {

// Times WarpRaster on a generated image for different thread counts. Case builds the image, the
// fitted model, its inverse and the output grid on the first call, and every later run shares
// them, so fitting and inverting are never part of the timed loop. The grid is derived from the
// forward model, while the warp itself is given the inverse.
constexpr int32_t kSide = 4096;

struct WarpCase {
    piecewise::kit::Raster image;
    std::unique_ptr<PiecewiseXForm> forward;
    std::unique_ptr<PiecewiseXForm> inverse;
    piecewise::kit::OutputGrid grid;
    int32_t pieces = 0;
};

const WarpCase& Case()
{
    // Built once and never deleted, so the reference stays valid until the process ends.
    static const WarpCase* built = [] {
        auto* c = new WarpCase;
        c->image = piecewise::kit::MakeSampleImage(kSide, kSide);
        piecewise::kit::ControlPoints points;
        const int32_t steps = 16;
        for (int32_t j = 0; j <= steps; ++j) {
            for (int32_t i = 0; i <= steps; ++i) {
                // The points are 256 pixels apart, and i = 16 lands on 4096, the image's far edge.
                piecewise::kit::Point source{kSide * double(i) / steps, kSide * double(j) / steps};
                points.pairs.push_back({source, piecewise::kit::SampleBend(source, kSide, kSide)});
                // Gives each pair a line number counted from 1, row by row: the first is 1 and the
                // last is 16 * 17 + 16 + 1 = 289.
                points.lines.push_back(j * (steps + 1) + i + 1);
            }
        }
        piecewise::kit::BuiltModel fitted =
            piecewise::kit::FitControlPoints(points, piecewise::kit::DefaultKind::Affine, "bench");
        c->forward = std::move(fitted.model);
        // InvertModel changes the model it is given, so it works on a copy; the forward model is
        // still needed for the grid.
        c->inverse = std::make_unique<PiecewiseXForm>(*c->forward);
        piecewise::kit::InvertModel(*c->inverse, "bench");
        c->grid = piecewise::kit::GridForImage(*c->forward, kSide, kSide, std::nullopt);
        c->pieces = c->forward->PieceCount();
        return c;
    }();
    return *built;
}

void BM_Warp4096(benchmark::State& state)
{
    const WarpCase& c = Case();
    piecewise::kit::WarpOptions options;
    options.threads = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        piecewise::kit::Raster out = piecewise::kit::WarpRaster(c.image, *c.inverse, c.grid, options);
        benchmark::DoNotOptimize(out.samples8.data());
    }
    double pixels = double(c.grid.width) * c.grid.height;
    state.counters["pieces"] = c.pieces;
    state.counters["threads"] = double(options.threads);
    state.counters["pixels"] = pixels;
    // The pixel count is for one iteration; this flag multiplies it by the iterations and divides
    // by the time.
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

int AllCores()
{
    // hardware_concurrency may return 0 when the count is unknown, and the warp needs at least one
    // thread.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

// Wall time is used because the main thread's CPU time would miss work done on other threads.
BENCHMARK(BM_Warp4096)->Arg(1)->Arg(AllCores())->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#endif

BENCHMARK_MAIN();
