// Point batches of a million points through triangulated models of growing size, against one
// affine applied in place by a plain loop over the same buffer.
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

using pwbench::kPoints;
constexpr double kSide = 1000.0;

const std::vector<double>& Input()
{
    static const std::vector<double> points = pwbench::UniformPoints(kPoints, {0, 0, kSide, kSide}, 7);
    return points;
}

// 0 triangles: a model of one piece, which maps every point through piece 0.
PiecewiseXForm* ModelWith(int32_t triangles)
{
    static std::map<int32_t, std::unique_ptr<PiecewiseXForm>> models;
    auto& model = models[triangles];
    if (model == nullptr) {
        std::vector<pwbench::Triangle> tin;
        if (triangles > 0) {
            tin = pwbench::SquareTriangulation(triangles, kSide, 11);
        }
        model = pwbench::ModelOf(tin);
    }
    return model.get();
}

void TransformBatch(benchmark::State& state, int32_t triangles)
{
    PiecewiseXForm* model = ModelWith(triangles);
    if (model == nullptr) {
        state.SkipWithError("the model could not be built");
        return;
    }
    pwbench::MapBatch(state, *model, Input());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Baseline/affine_in_place_1M", pwbench::BaselineBatch)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Transform/1_piece", TransformBatch, 0)->Unit(benchmark::kMillisecond);
    for (int32_t triangles : {16, 256, 4096}) {
        benchmark::RegisterBenchmark(("Transform/" + std::to_string(triangles) + "_triangles").c_str(), TransformBatch,
                                     triangles)
            ->Unit(benchmark::kMillisecond);
    }
    return pwbench::RunWithRatios(argc, argv, {{"Transform/", "Baseline/affine_in_place_1M"}});
}
