// Calls of 1, 100 and 10,000 points (and a million, where the class's own grid takes over)
// through the two published triangulations, as a host makes them with the kit's Model::Map, against PROJ's tinshift on
// the same files and points (the engine behind pyproj's Transformer). Every call maps fresh copies of points spread
// over the triangles, taken in turn from a pool, so that a small call does not map one cached point again and again.
// The table at the end gives ns per point, of each benchmark's fastest repetition, and the ratio
// of ours to PROJ's for each triangulation and size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <proj.h>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/Model.h"
#include "support/Ratios.h"
#include "support/TriangulatedModels.h"

namespace {

constexpr int32_t kPool = 1 << 20;

struct Tin {
    std::string name;
    std::string file;
    std::unique_ptr<piecewise::kit::Model> model;
    PJ* proj = nullptr;
    std::vector<double> pool; // kPool points inside the triangles
};

PJ_CONTEXT* g_context = nullptr;
std::vector<Tin>& Tins()
{
    static std::vector<Tin> tins;
    return tins;
}

// The next n points of the pool, wrapping round.
const double* NextPoints(const Tin& tin, int32_t n, int32_t& cursor)
{
    if (cursor + n > kPool) {
        cursor = 0;
    }
    const double* points = tin.pool.data() + 2 * static_cast<size_t>(cursor);
    cursor += n;
    return points;
}

void Ours(benchmark::State& state, const Tin* tin, int32_t n)
{
    std::vector<double> work(2 * static_cast<size_t>(n));
    int32_t cursor = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), NextPoints(*tin, n, cursor), work.size() * sizeof(double));
        tin->model->Map(work);
        benchmark::DoNotOptimize(work.data());
    }
    pwbench::CountPoints(state, n);
}

void Proj(benchmark::State& state, const Tin* tin, int32_t n)
{
    std::vector<double> work(2 * static_cast<size_t>(n));
    int32_t cursor = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), NextPoints(*tin, n, cursor), work.size() * sizeof(double));
        double* p = work.data();
        proj_trans_generic(tin->proj, PJ_FWD, p, 2 * sizeof(double), static_cast<size_t>(n), p + 1, 2 * sizeof(double),
                           static_cast<size_t>(n), nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(work.data());
    }
    pwbench::CountPoints(state, n);
}

// Keeps the fastest run of each benchmark (the one least disturbed by other work) for the table.
class FastestRuns : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto found = run.counters.find("ns_per_point");
            if (run.run_type == Run::RT_Iteration && found != run.counters.end()) {
                const double ns = found->second.value * 1e9;
                auto [at, made] = fastest.emplace(run.run_name.str(), ns);
                at->second = made ? ns : std::min(at->second, ns);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Of(const std::string& name) const
    {
        const auto found = fastest.find(name);
        return found == fastest.end() ? NAN : found->second;
    }

private:
    std::map<std::string, double> fastest;
};

} // namespace

int main(int argc, char** argv)
{
    g_context = proj_context_create();
    std::vector<Tin>& tins = Tins();
    for (const char* name : {"finland", "norway"}) {
        Tin tin;
        tin.name = name;
        tin.file = pwbench::DataPath(std::string("tin/") + (tin.name == "finland" ? "fi_nls_ykj_etrs35fin.json"
                                                                                  : "no_kv_ETRS89NO_NGO48_TIN.json"));
        try {
            tin.model = std::make_unique<piecewise::kit::Model>(piecewise::kit::ImportTriangulationFile(tin.file));
        } catch (const piecewise::kit::Error& e) {
            std::fprintf(stderr, "%s: %s\n", tin.file.c_str(), e.what());
            return 1;
        }
        const std::string definition = "+proj=tinshift +file=" + tin.file;
        tin.proj = proj_create(g_context, definition.c_str());
        if (tin.proj == nullptr) {
            std::fprintf(stderr, "%s: PROJ refuses it\n", tin.file.c_str());
            return 1;
        }
        tin.pool = pwbench::PointsInTriangles(kPool, pwbench::ReadTriangulationFile(tin.file), 7);
        tins.push_back(std::move(tin));
    }
    const std::vector<int32_t> sizes{1, 100, 10000, 1000000};
    for (const Tin& tin : tins) {
        for (int32_t n : sizes) {
            const std::string suffix = tin.name + "/" + std::to_string(n);
            // Ours and PROJ's take turns, size by size.
            benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), Ours, &tin, n);
            benchmark::RegisterBenchmark(("proj/" + suffix).c_str(), Proj, &tin, n);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    FastestRuns reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n| triangulation | points per call | ours ns/pt | PROJ ns/pt | ours/PROJ |\n|---|---|---|---|---|\n");
    for (const Tin& tin : tins) {
        for (int32_t n : sizes) {
            const std::string suffix = tin.name + "/" + std::to_string(n);
            const double ours = reporter.Of("ours/" + suffix), proj = reporter.Of("proj/" + suffix);
            if (!std::isnan(ours) && !std::isnan(proj)) {
                std::printf("| %s | %d | %.1f | %.1f | %.2f |\n", tin.name.c_str(), n, ours, proj, ours / proj);
            }
        }
    }
    for (Tin& tin : tins) {
        proj_destroy(tin.proj);
    }
    tins.clear();
    proj_context_destroy(g_context);
    return 0;
}
