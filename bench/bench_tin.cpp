// Two published national triangulations as models: a million points inside each, and a
// 4096 x 4096 raster over each one's extent in 256 x 256 windows, against one affine applied in
// place by a plain loop over a buffer of the same size.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "piecewise/PiecewiseXForm.h"
#include "support/Ratios.h"
#include "support/Runs.h"
#include "support/TriangulatedModels.h"
#if defined(PW_HAVE_KIT)
#include <cstdio>

#include "formats/TinImport.h"
#endif

namespace {

using pwbench::kPoints;
using pwbench::kRaster;

// Measures point batches and raster windows over two triangulations, next to two affine baselines.
// Batch and Windows both get their data from Load, which keeps one Tin per file for the life of
// the process, so setup is paid once and stays out of the timed part. With PW_HAVE_KIT the model
// comes from the importer, otherwise from ReadTriangulationFile and ModelOf. Either way a failed
// load shows as a null model, which both benchmarks check before use.
struct Tin {
    std::vector<pwbench::Triangle> triangles;
    std::unique_ptr<PiecewiseXForm> model;
    std::vector<double> points; // inside the triangulation, uniform by area
};

// The cache keeps ownership, so callers must not delete the result. A failed load is cached as
// well and is not tried again.
Tin* Load(const std::string& file)
{
    // Holding each Tin by pointer keeps the addresses handed out earlier valid when the vector
    // grows.
    static std::vector<std::pair<std::string, std::unique_ptr<Tin>>> loaded;
    for (auto& [name, tin] : loaded) {
        if (name == file) {
            return tin.get();
        }
    }
    auto tin = std::make_unique<Tin>();
    const std::string path = pwbench::DataPath("tin/" + file);
#if defined(PW_HAVE_KIT)
    // The model as the tool imports it.
    try {
        piecewise::kit::TinImport imported = piecewise::kit::ImportTinFile(path);
        tin->model = std::move(imported.built.model);
        for (const piecewise::kit::Triangle& piece : imported.built.pieces) {
            pwbench::Triangle t;
            for (int k = 0; k < 3; ++k) {
                // A piece holds three indices into the vertex list. Corner k goes to slots 2k and
                // 2k + 1, so corner 1 fills slots 2 and 3.
                const piecewise::kit::PointPair& pair = imported.data.vertices[piece[k]];
                t.source[2 * k] = pair.source.x;
                t.source[2 * k + 1] = pair.source.y;
                t.target[2 * k] = pair.target.x;
                t.target[2 * k + 1] = pair.target.y;
            }
            tin->triangles.push_back(t);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        // The model may already have been moved in when the exception came, so both halves are
        // cleared.
        tin->model.reset();
        tin->triangles.clear();
    }
#else
    tin->triangles = pwbench::ReadTriangulationFile(path);
    if (!tin->triangles.empty()) {
        tin->model = pwbench::ModelOf(tin->triangles);
    }
#endif
    if (tin->model != nullptr && !tin->triangles.empty()) {
        tin->points = pwbench::PointsInTriangles(kPoints, tin->triangles, 5);
    } else {
        // A model without triangles is of no use, since the points and the raster's extent come
        // from them. Dropping it leaves null as the single sign of failure.
        tin->model.reset();
    }
    loaded.emplace_back(file, std::move(tin));
    // tin was moved from on the line above, so the result has to come from the stored entry.
    return loaded.back().second.get();
}

void Batch(benchmark::State& state, const char* file)
{
    Tin* tin = Load(file);
    if (tin->model == nullptr) {
        // SkipWithError only marks the run; the return is what keeps the null model from being
        // used.
        state.SkipWithError("the triangulation could not be loaded");
        return;
    }
    pwbench::MapBatch(state, *tin->model, tin->points);
    state.counters["pieces"] = tin->model->PieceCount();
}

void Windows(benchmark::State& state, const char* file)
{
    Tin* tin = Load(file);
    if (tin->model == nullptr) {
        state.SkipWithError("the triangulation could not be loaded");
        return;
    }
    // The raster covers the triangulation's extent.
    const pwbench::Box box = pwbench::SourceBox(tin->triangles);
    const double affine[6] = {(box.maxX - box.minX) / kRaster, 0,       box.minX, 0,
                              (box.maxY - box.minY) / kRaster, box.minY};
    pwbench::MapRaster(state, *tin->model, affine);
}

} // namespace

int main(int argc, char** argv)
{
    const char* finland = "fi_nls_ykj_etrs35fin.json";
    const char* norway = "no_kv_ETRS89NO_NGO48_TIN.json";
    benchmark::RegisterBenchmark("Baseline/affine_in_place_1M", pwbench::BaselineBatch)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Transform/finland_1450_triangles", Batch, finland)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Transform/norway_52151_triangles", Batch, norway)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Baseline/affine_in_place_per_window", pwbench::BaselineWindows)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TransformWindow/finland_1450_triangles", Windows, finland)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TransformWindow/norway_52151_triangles", Windows, norway)
        ->Unit(benchmark::kMillisecond);
    // The prefixes and baselines repeat the names registered above, so a renamed benchmark has to
    // be changed here too. The window runs are listed against both baselines.
    return pwbench::RunWithRatios(argc, argv,
                                  {{"Transform/", "Baseline/affine_in_place_1M"},
                                   {"TransformWindow/", "Baseline/affine_in_place_1M"},
                                   {"TransformWindow/", "Baseline/affine_in_place_per_window"}});
}
