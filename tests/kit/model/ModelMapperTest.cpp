// One model shared by many threads, each with its own ModelMapper: the threads race to make the
// model's index and inverse, then map points both ways and windows, and every result is the one
// a model of their own gives. Points take no copy of the model; windows one per mapper.
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/testing.h"
#include "KitCases.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/ModelMapper.h"
#include "piecewise/kit/ModelWindow.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::Model;
using piecewise::kit::ModelMapper;
using piecewise::kit::WindowRect;

// Holds concurrent mapping to exact equality with a single-threaded baseline, and reads the host's
// count of live transforms to see when a mapper copies its model. MapAll runs the same three steps
// for both sides and takes the mapping calls as lambdas, so only the object behind them differs.
// Seeded points and a fixed window give both sides the same input.
constexpr int kThreads = 8;

Model Finland()
{
    return piecewise::kit::ImportTriangulationFile(pwtest::SourcePath("data/tin/fi_nls_ykj_etrs35fin.json"));
}

// The same seed gives the same list: 3000 points as 6000 doubles, x before y.
std::vector<double> SomePoints(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(3050000, 3750000), y(6600000, 7800000);
    std::vector<double> xy;
    for (int k = 0; k < 3000; ++k) {
        xy.insert(xy.end(), {x(random), y(random)});
    }
    return xy;
}

// The first two numbers set the output size: 64 * 48 positions of two doubles make 6144 values.
// The buffers below repeat these numbers, so change them together.
const WindowRect kWindow{64, 48, 3, 5, {5000, 0, 3200000, 0, -5000, 7700000}};

struct Results {
    std::vector<double> forward, backward, window;
};

Results MapAll(const std::vector<double>& points, const auto& map, const auto& mapInverse, const auto& mapWindow)
{
    // Mapping works in place, so each direction starts from its own copy of the points; the
    // inverse does not run on the forward output.
    Results r{points, points, std::vector<double>(2 * size_t{64} * 48)};
    map(std::span<double>(r.forward));
    mapInverse(std::span<double>(r.backward));
    mapWindow(std::span<double>(r.window));
    return r;
}

TEST(ModelMapper, ThreadsMappingThroughOneModelGetWhatTheirOwnModelGives)
{
    const std::vector<double> points = SomePoints(1);
    Model own = Finland();
    const Results expected = MapAll(
        points, [&](std::span<double> xy) { own.Map(xy); }, [&](std::span<double> xy) { own.MapInverse(xy); },
        [&](std::span<double> xy) { piecewise::kit::MapWindow(own, kWindow, xy); });

    // Not mapped before the threads start, or the index would already exist and there would be no
    // race.
    auto shared = std::make_shared<const Model>(Finland());
    std::atomic<int> ready{0};
    // Sized beforehand, so each thread writes its own element and nothing reallocates.
    std::vector<Results> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            ModelMapper mapper(shared);
            ++ready;
            while (ready.load() < kThreads) {
                std::this_thread::yield(); // all start at once, so that they race for the index
            }
            results[t] = MapAll(
                points, [&](std::span<double> xy) { mapper.Map(xy); },
                [&](std::span<double> xy) { mapper.MapInverse(xy); },
                [&](std::span<double> xy) { mapper.MapWindow(kWindow, xy); });
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t].forward, expected.forward) << "thread " << t;
        EXPECT_EQ(results[t].backward, expected.backward) << "thread " << t;
        EXPECT_EQ(results[t].window, expected.window) << "thread " << t;
    }
}

TEST(ModelMapper, PointsTakeNoCopyOfTheModelAndWindowsOnePerMapper)
{
    auto shared = std::make_shared<const Model>(Finland());
    std::vector<double> xy = SomePoints(2);
    // Mapping once first puts whatever the model makes on first use into the baseline count.
    shared->Map(xy);
    const int64_t transforms = jtst_Live(JTST_XFORMS);
    {
        // The inner scope destroys the mappers before the last count.
        std::vector<ModelMapper> mappers;
        for (int k = 0; k < 4; ++k) {
            mappers.emplace_back(shared);
            xy = SomePoints(3);
            mappers.back().Map(xy);
        }
        EXPECT_EQ(jtst_Live(JTST_XFORMS), transforms);
        std::vector<double> window(2 * size_t{64} * 48);
        mappers[0].MapWindow(kWindow, window);
        mappers[0].MapWindow(kWindow, window);
        // Two windows, yet one set of pieces more: the second call reuses the first one's copy.
        EXPECT_EQ(jtst_Live(JTST_XFORMS), transforms + shared->PieceCount());
    }
    EXPECT_EQ(jtst_Live(JTST_XFORMS), transforms);
}

TEST(ModelMapper, RefusesANullModel)
{
    EXPECT_EQ(kittest::ErrorOf([] { ModelMapper mapper(nullptr); }), "a mapper needs a model");
}

} // namespace
