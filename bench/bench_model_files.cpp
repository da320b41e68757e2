// The Norwegian triangulation (52,151 triangles) the way the tool handles it: import-tin
// (parse and build the model), store its model file, read it back. The load also counts the host
// blocks a loaded model holds per piece, which set the load's memory and its teardown.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#ifdef PW_HAVE_KIT
#include "formats/TinImport.h"
#include "hostkit/testing.h"
#include "model/ModelFile.h"

namespace {

// Times three steps on one triangulation: importing its JSON file, storing the built model and
// loading it again. The store and load benchmarks prepare their input before the timed loop and
// delete the scratch file after it. Without PW_HAVE_KIT none of this is compiled and main has no
// benchmarks registered.
const std::string kNorway = std::string(PW_SOURCE_DIR) + "/data/tin/no_kv_ETRS89NO_NGO48_TIN.json";

std::string ScratchPath()
{
    // The process id keeps two simultaneous runs from writing the same file.
    return "/tmp/pw-bench-model-" + std::to_string(getpid()) + ".pwm";
}

void BM_ImportTinNorway(benchmark::State& state)
{
    int32_t pieces = 0;
    for (auto _ : state) {
        // The import result is destroyed at the end of each iteration, so its release is timed
        // too.
        piecewise::kit::TinImport imported =
            piecewise::kit::ImportTinFile(kNorway, piecewise::kit::DefaultKind::Identity);
        pieces = imported.built.model->PieceCount();
    }
    state.counters["pieces"] = pieces;
}

void BM_StoreModelNorway(benchmark::State& state)
{
    piecewise::kit::TinImport imported = piecewise::kit::ImportTinFile(kNorway, piecewise::kit::DefaultKind::Identity);
    std::string path = ScratchPath();
    for (auto _ : state) {
        // Every iteration writes to the same path again.
        piecewise::kit::StoreModel(*imported.built.model, path);
    }
    std::remove(path.c_str());
}

void BM_LoadModelNorway(benchmark::State& state)
{
    std::string path = ScratchPath();
    piecewise::kit::StoreModel(
        *piecewise::kit::ImportTinFile(kNorway, piecewise::kit::DefaultKind::Identity).built.model, path);
    int32_t pieces = 0;
    int64_t held = 0;
    for (auto _ : state) {
        int64_t before = 0;
        for (int kind = 0; kind < JTST_MISUSES; ++kind) {
            before += jtst_Live(static_cast<Jtst_Resource>(kind));
        }
        std::unique_ptr<PiecewiseXForm> model = piecewise::kit::LoadModel(path);
        pieces = model->PieceCount();
        held = -before;
        for (int kind = 0; kind < JTST_MISUSES; ++kind) {
            held += jtst_Live(static_cast<Jtst_Resource>(kind));
        }
    }
    state.counters["pieces"] = pieces;
    state.counters["host blocks per piece"] = pieces > 0 ? static_cast<double>(held) / pieces : 0.0;
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_ImportTinNorway)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreModelNorway)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadModelNorway)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
