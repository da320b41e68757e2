// The region service's hot paths: the point-in-ring test per candidate point (a triangle and a
// 20-gon, with points spread over the ring's box so that about half are inside), and the
// intersection a raster window asks for (a window well inside, one cut by the boundary, and one
// whose box misses the region).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "hostkit/jmos.h"

namespace {

constexpr int kPoints = 4096;

std::vector<double> RegularPolygon(int corners, double radius)
{
    std::vector<double> xy;
    for (int k = 0; k < corners; ++k) {
        const double angle = 2.0 * M_PI * k / corners;
        xy.push_back(radius * std::cos(angle));
        xy.push_back(radius * std::sin(angle));
    }
    return xy;
}

// Points on a grid over [-r, r]^2, offset so that none falls on the ring by construction.
std::vector<double> Candidates(double radius)
{
    std::vector<double> xy;
    const int side = 64;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            xy.push_back(-radius + (2.0 * radius) * (i + 0.37) / side);
            xy.push_back(-radius + (2.0 * radius) * (j + 0.61) / side);
        }
    }
    return xy;
}

void PointInside(benchmark::State& state, int corners)
{
    const std::vector<double> ring = RegularPolygon(corners, 100.0);
    Jmos_Region* region = jmos_RegionFromVertices(corners, ring.data(), nullptr);
    const std::vector<double> points = Candidates(100.0);
    int64_t inside = 0;
    for (auto _ : state) {
        for (int k = 0; k < kPoints; ++k)
            inside += jmos_PointInsidePoly(&points[2 * k], &region->polygons[0]);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["inside"] = static_cast<double>(inside) / static_cast<double>(state.iterations() * kPoints);
    jmos_RegionFree(region);
}

void BM_PointInsideTriangle(benchmark::State& state)
{
    PointInside(state, 3);
}
void BM_PointInside20Gon(benchmark::State& state)
{
    PointInside(state, 20);
}

// Points exactly on the edges of a slanted triangle: every call reaches the exact fallback.
void BM_PointOnSlantedEdges(benchmark::State& state)
{
    const double ring[6] = {0.1, 0.2, 0.7, 0.30000000000000004, 0.3, 0.9};
    Jmos_Region* region = jmos_RegionFromVertices(3, ring, nullptr);
    std::vector<double> points;
    for (int k = 0; k < kPoints; ++k) {
        const double t = (k + 0.5) / kPoints;
        points.push_back(0.1 + t * 0.6);
        points.push_back(0.2 + t * (0.30000000000000004 - 0.2));
    }
    int64_t inside = 0;
    for (auto _ : state) {
        for (int k = 0; k < kPoints; ++k)
            inside += jmos_PointInsidePoly(&points[2 * k], &region->polygons[0]);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    jmos_RegionFree(region);
}

void Intersect(benchmark::State& state, const std::vector<double>& window, int corners)
{
    const std::vector<double> ring = RegularPolygon(corners, 100.0);
    Jmos_Region* region = jmos_RegionFromVertices(corners, ring.data(), nullptr);
    Jmos_Region* first = jmos_RegionFromVertices(4, window.data(), nullptr);
    for (auto _ : state) {
        Jmos_Region* result = jmos_PolyIntersect(first, region, 0.0, nullptr);
        benchmark::DoNotOptimize(result);
        jmos_RegionFree(result);
    }
    jmos_RegionFree(first);
    jmos_RegionFree(region);
}

std::vector<double> Window(double x0, double y0, double x1, double y1)
{
    return {x0, y1, x0, y0, x1, y0, x1, y1};
}

void BM_IntersectWindowWellInside(benchmark::State& state)
{
    Intersect(state, Window(-10, -10, 10, 10), 20);
}
void BM_IntersectWindowWellInsideNearTheBoundary(benchmark::State& state)
{
    Intersect(state, Window(50, -10, 90, 10), 20);
}
// An edge of the region passes through the window's box, so containment goes to the clipper.
void BM_IntersectWindowInsideAtTheBoundary(benchmark::State& state)
{
    Intersect(state, Window(80, -10, 97, 10), 20);
}
void BM_IntersectWindowCut(benchmark::State& state)
{
    Intersect(state, Window(80, -10, 120, 10), 20);
}
void BM_IntersectBoxesApart(benchmark::State& state)
{
    Intersect(state, Window(200, 200, 210, 210), 20);
}

} // namespace

BENCHMARK(BM_PointInsideTriangle);
BENCHMARK(BM_PointInside20Gon);
BENCHMARK(BM_PointOnSlantedEdges);
BENCHMARK(BM_IntersectWindowWellInside);
BENCHMARK(BM_IntersectWindowWellInsideNearTheBoundary);
BENCHMARK(BM_IntersectWindowInsideAtTheBoundary);
BENCHMARK(BM_IntersectWindowCut);
BENCHMARK(BM_IntersectBoxesApart);

BENCHMARK_MAIN();
