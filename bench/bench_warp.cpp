// Warp of a 4096 x 4096 RGB image through a model of about 500 pieces (17 x 17 control points
// bent smoothly, their Delaunay triangles and an affine default piece), on one thread and on
// every core: the array warp, on GDAL's warper over in-memory datasets (bilinear, exact mapping and
// the default error threshold).
// Then a scan's thin-plate spline at real scale: a 3200 x 2250 RGB image with 40 or 400 control
// points spread over it (a smooth bend with hand-picked residuals), fitted with the image known
// (the default tolerance, 1/8 of the output pixel), warped at the default error threshold on one
// thread and every core, beside GDAL's own thin-plate transformer of the same points through the
// same warper on the same grid. Each run includes its setup: our inversion and index, GDAL's
// solve of the spline.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef PW_HAVE_KIT
#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdalwarper.h>

#include "fit/ControlPointFit.h"
#include "piecewise/kit/ArrayWarp.h"
#include "piecewise/kit/Fit.h"
#include "sample/SampleData.h"

namespace {

// Times WarpRaster on a generated image for different thread counts. Case builds the image, the
// fitted model, its inverse and the output grid on the first call, and every later run shares
// them, so fitting and inverting are never part of the timed loop. The grid is derived from the
// forward model, while the warp itself is given the inverse.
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
    // hardware_concurrency may return 0 when the count is unknown, and the warp needs at least one
    // thread.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

constexpr int32_t kScanWidth = 3200, kScanHeight = 2250;

struct ScanCase {
    std::vector<piecewise::kit::PointPair> points;
    piecewise::kit::Model model;
    piecewise::kit::ArrayWarpResult grid; // our warp's grid, which GDAL's is given
};

std::vector<uint8_t>& ScanImage()
{
    static std::vector<uint8_t>* image = [] {
        auto* made = new std::vector<uint8_t>(static_cast<size_t>(kScanWidth) * kScanHeight * 3);
        for (size_t k = 0; k < made->size(); ++k) {
            (*made)[k] = static_cast<uint8_t>((k * 7 + k / (3 * kScanWidth) * 13) % 251);
        }
        return made;
    }();
    return *image;
}

piecewise::kit::ArrayWarpRequest ScanRequest(int32_t threads)
{
    piecewise::kit::ArrayWarpRequest request;
    request.samples = ScanImage().data();
    request.byteCount = ScanImage().size();
    request.dataType = "Byte";
    request.width = kScanWidth;
    request.height = kScanHeight;
    request.bands = 3;
    request.threads = threads;
    return request;
}

const ScanCase& Scan(int32_t count)
{
    static ScanCase* cases[2] = {nullptr, nullptr};
    ScanCase*& built = cases[count == 40 ? 0 : 1];
    if (built == nullptr) {
        built = new ScanCase;
        // Jittered on a grid, as points picked by hand spread over a scan: two points close
        // together with their residuals would fold the spline.
        const int32_t columns = count == 40 ? 8 : 20, rows = count / columns;
        std::mt19937 random(static_cast<unsigned>(count));
        std::uniform_real_distribution<double> jitter(-0.4, 0.4);
        std::normal_distribution<double> residual(0, 1.5);
        for (int32_t j = 0; j < rows; ++j) {
            for (int32_t i = 0; i < columns; ++i) {
                const double x = kScanWidth * (i + 0.5 + jitter(random)) / columns;
                const double y = kScanHeight * (j + 0.5 + jitter(random)) / rows;
                built->points.push_back(
                    {{x, y},
                     {400000 + 2.5 * x + 30 * std::sin(x / 600) + 12 * std::cos(y / 450) + residual(random),
                      7000000 - 2.5 * y + 25 * std::cos(x / 800) + 0.002 * x + residual(random)}});
            }
        }
        piecewise::kit::FitOptions options;
        options.method = piecewise::kit::FitMethod::ThinPlateSpline;
        options.image = piecewise::kit::Size{kScanWidth, kScanHeight};
        built->model = piecewise::kit::Fit(built->points, options).model;
        built->grid = piecewise::kit::WarpArray(built->model.XForm(), ScanRequest(1));
        built->grid.samples.clear();
    }
    return *built;
}

using DatasetHandle = std::unique_ptr<void, void (*)(GDALDatasetH)>;

DatasetHandle MemoryDataset(int32_t width, int32_t height)
{
    GDALAllRegister();
    GDALDatasetH made = GDALCreate(GDALGetDriverByName("MEM"), "", width, height, 3, GDT_Byte, nullptr);
    return DatasetHandle(made, [](GDALDatasetH dataset) { GDALClose(dataset); });
}

// GDAL's thin-plate transformer of the same points onto our grid, approximated at 0.125 pixels as
// gdalwarp does, through GDAL's warper.
void WarpWithGdalSpline(const ScanCase& c, GDALDatasetH source, int32_t threads)
{
    DatasetHandle target = MemoryDataset(c.grid.width, c.grid.height);
    std::array<double, 6> geoTransform = c.grid.geoTransform;
    GDALSetGeoTransform(target.get(), geoTransform.data());
    std::vector<std::string> names(c.points.size());
    std::vector<GDAL_GCP> gcps(c.points.size());
    for (size_t k = 0; k < c.points.size(); ++k) {
        names[k] = std::to_string(k + 1);
        gcps[k] = GDAL_GCP{names[k].data(),
                           names[k].data(),
                           c.points[k].source.x,
                           c.points[k].source.y,
                           c.points[k].target.x,
                           c.points[k].target.y,
                           0.0};
    }
    GDALSetGCPs(source, static_cast<int>(gcps.size()), gcps.data(), "");
    const char* options[] = {"METHOD=GCP_TPS", nullptr};
    void* exact = GDALCreateGenImgProjTransformer2(source, target.get(), const_cast<char**>(options));
    void* approximate = GDALCreateApproxTransformer(GDALGenImgProjTransform, exact, 0.125);
    GDALWarpOptions* warp = GDALCreateWarpOptions();
    warp->hSrcDS = source;
    warp->hDstDS = target.get();
    warp->eResampleAlg = GRA_Bilinear;
    warp->nBandCount = 3;
    warp->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * 3));
    warp->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * 3));
    for (int b = 0; b < 3; ++b) {
        warp->panSrcBands[b] = warp->panDstBands[b] = b + 1;
    }
    warp->papszWarpOptions = CSLSetNameValue(warp->papszWarpOptions, "NUM_THREADS", std::to_string(threads).c_str());
    warp->pfnTransformer = GDALApproxTransform;
    warp->pTransformerArg = approximate;
    {
        GDALWarpOperation operation;
        if (operation.Initialize(warp) == CE_None) {
            operation.ChunkAndWarpImage(0, 0, c.grid.width, c.grid.height);
        }
    }
    GDALDestroyWarpOptions(warp);
    GDALDestroyApproxTransformer(approximate);
    GDALDestroyGenImgProjTransformer(exact);
}

// Arguments: control points (40 or 400), threads, 0 for ours or 1 for GDAL's spline.
void BM_ScanSplineWarp(benchmark::State& state)
{
    const ScanCase& c = Scan(static_cast<int32_t>(state.range(0)));
    const int32_t threads = static_cast<int32_t>(state.range(1));
    const bool gdal = state.range(2) != 0;
    DatasetHandle source = MemoryDataset(kScanWidth, kScanHeight);
    if (gdal) {
        CPLErr read = GDALDatasetRasterIO(source.get(), GF_Write, 0, 0, kScanWidth, kScanHeight, ScanImage().data(),
                                          kScanWidth, kScanHeight, GDT_Byte, 3, nullptr, 3, 3 * kScanWidth, 1);
        if (read != CE_None) {
            state.SkipWithError("cannot fill the source");
            return;
        }
    }
    const piecewise::kit::ArrayWarpRequest request = ScanRequest(threads);
    for (auto _ : state) {
        if (gdal) {
            WarpWithGdalSpline(c, source.get(), threads);
        } else {
            piecewise::kit::ArrayWarpResult out = piecewise::kit::WarpArray(c.model.XForm(), request);
            benchmark::DoNotOptimize(out.samples.data());
        }
    }
    state.SetLabel(gdal ? "GDAL's thin-plate transformer" : "ours");
    state.counters["pieces"] = c.model.PieceCount();
    state.counters["threads"] = threads;
    state.counters["pixels"] = double(c.grid.width) * c.grid.height;
}

} // namespace

BENCHMARK(BM_ScanSplineWarp)
    ->ArgsProduct({{40, 400}, {1, AllCores()}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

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
