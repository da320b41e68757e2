// A 4096 x 4096 raster in 256 x 256 windows through triangulated models of growing size, per
// pixel against one affine applied in place by a plain loop over a window's buffer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "piecewise/PiecewiseXForm.h"
#include "support/Ratios.h"
#include "support/Runs.h"
#include "support/TriangulatedModels.h"

namespace {

// Times raster windows through models of different sizes, next to a plain affine baseline.
// ModelWith builds a model on first request and keeps it for later runs, and Windows sets the
// affine that stretches the raster over the square from 0 to kSide.
constexpr double kSide = 1000.0;

// Positive values are triangle counts, so the special cases use 0 and a negative number.
enum : int32_t { kOnePiece = 0, kInsideOneRegion = -1 };

PiecewiseXForm* ModelWith(int32_t triangles)
{
    static std::map<int32_t, std::unique_ptr<PiecewiseXForm>> models;
    // A first request inserts a null entry; if the build fails it stays null, and the next call
    // tries again.
    auto& model = models[triangles];
    if (model == nullptr) {
        std::vector<pwbench::Triangle> tin;
        if (triangles > 0) {
            tin = pwbench::SquareTriangulation(triangles, kSide, 11);
        } else if (triangles == kInsideOneRegion) {
            // One triangle that holds the whole raster.
            const double s = 4 * kSide;
            // The corners are (-4000, -4000), (12000, -4000) and (-4000, 12000). The slanted side
            // is x + y = 8000, while the raster's farthest corner only reaches 2000. The targets
            // are the same corners moved by 1 in x.
            tin.push_back({{-s, -s, 3 * s, -s, -s, 3 * s}, {-s + 1, -s, 3 * s + 1, -s, -s + 1, 3 * s}});
        }
        model = pwbench::ModelOf(tin);
    }
    return model.get();
}

void Windows(benchmark::State& state, int32_t triangles)
{
    PiecewiseXForm* model = ModelWith(triangles);
    if (model == nullptr) {
        state.SkipWithError("the model could not be built");
        return;
    }
    // Pixel (0, 0) maps to the origin, and each step is kSide / kRaster on both axes.
    const double affine[6] = {kSide / pwbench::kRaster, 0, 0, 0, kSide / pwbench::kRaster, 0};
    pwbench::MapRaster(state, *model, affine);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Baseline/affine_in_place_per_window", pwbench::BaselineWindows)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TransformWindow/1_piece", Windows, kOnePiece)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TransformWindow/inside_one_region", Windows, kInsideOneRegion)
        ->Unit(benchmark::kMillisecond);
    for (int32_t triangles : {16, 256, 4096}) {
        benchmark::RegisterBenchmark(("TransformWindow/" + std::to_string(triangles) + "_triangles").c_str(), Windows,
                                     triangles)
            ->Unit(benchmark::kMillisecond);
    }
    return pwbench::RunWithRatios(argc, argv, {{"TransformWindow/", "Baseline/affine_in_place_per_window"}});
}
