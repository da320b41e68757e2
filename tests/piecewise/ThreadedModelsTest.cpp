// Models on many threads, as warp uses them: one clone per thread maps points and windows while
// other threads make and release host objects. Built with ThreadSanitizer by `make test-tsan`.
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/jerr.h"
#include "hostkit/jgda.h"
#include "piecewise/PiecewiseXForm.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "TransformSupport.h"

namespace pwtest {
namespace {

constexpr int kMappingThreads = 8;
constexpr int kChurningThreads = 3;

// A 4 x 4 grid of 10 x 10 squares, each shifted by its own piece, over a default piece.
std::vector<PieceSpec> GridPieces()
{
    std::vector<PieceSpec> specs{{ShiftOf(0), {}, {}}};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int piece = static_cast<int>(specs.size());
            const Affine shift = ShiftOf(piece);
            specs.push_back(
                {shift, Rectangle(10 * i, 10 * j, 10 * i + 10, 10 * j + 10),
                 Rectangle(10 * i + shift[2], 10 * j + shift[5], 10 * i + 10 + shift[2], 10 * j + 10 + shift[5])});
        }
    }
    return specs;
}

// Points across the grid and beyond it, some on the squares' edges.
std::vector<double> Points()
{
    std::vector<double> points;
    for (int k = 0; k < 500; ++k) {
        points.push_back(-5.0 + 0.11 * k);
        points.push_back(47.0 - 0.097 * k);
    }
    return points;
}

struct Results {
    std::vector<double> points;
    std::vector<double> window;
    bool failed = false;
};

// What one model gives for the points and for a 30 x 20 window stepping 1.5 units per pixel.
Results MapWith(PiecewiseXForm& model)
{
    Results results;
    results.points = Points();
    Jerr_ErrorReport* report = nullptr;
    model.Transform(static_cast<int32_t>(results.points.size() / 2), results.points.data(), nullptr, &report);
    results.failed = report != nullptr;
    jerr_DeleteErrorReportEx(&report);
    const double affine[6] = {1.5, 0.0, -2.0, 0.0, 1.5, -1.0};
    model.SetupAppendedAffine(affine);
    Jgda_Window window{30, 20, 0, 0};
    results.window.assign(2 * 30 * 20, 0.0);
    model.TransformWindow(&window, results.window.data(), &report);
    results.failed = results.failed || report != nullptr;
    jerr_DeleteErrorReportEx(&report);
    return results;
}

// Same numbers, NaN for NaN.
bool Same(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) {
            return false;
        }
    }
    return true;
}

class ThreadedModels : public HostFixture {};

TEST_F(ThreadedModels, ClonesOnEightThreadsMapAsOneThreadDoes)
{
    {
        const PiecewiseXForm model = MakeModel(GridPieces());
        ASSERT_EQ(model.PieceCount(), 17);
        PiecewiseXForm alone(model);
        const Results expected = MapWith(alone);
        ASSERT_FALSE(expected.failed);

        std::atomic<bool> mappingDone{false};
        std::atomic<int> churned{0};
        // Rounds whose results differ from the single thread's, per thread.
        std::vector<int> differing(kMappingThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kMappingThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20; ++round) {
                    std::unique_ptr<PiecewiseXForm> copy(model.Clone());
                    const Results results = copy ? MapWith(*copy) : Results{{}, {}, true};
                    if (results.failed || !Same(results.points, expected.points) ||
                        !Same(results.window, expected.window)) {
                        ++differing[t];
                    }
                }
            });
        }
        // Host objects made and released beside the mapping, on threads of their own.
        std::vector<std::thread> churners;
        for (int t = 0; t < kChurningThreads; ++t) {
            churners.emplace_back([&, t] {
                while (!mappingDone.load()) {
                    RegionPtr region = MakeRectangle(t, t, t + 5.0, t + 5.0);
                    XFormPtr xform = MakeAffine(ShiftOf(t));
                    PiecewiseXForm other = MakeModel({{ShiftOf(t), {}, {}}});
                    churned += region && xform && other.PieceCount() == 1 ? 1 : 0;
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        mappingDone = true;
        for (std::thread& thread : churners) {
            thread.join();
        }
        EXPECT_GT(churned.load(), 0);
        for (int t = 0; t < kMappingThreads; ++t) {
            EXPECT_EQ(differing[t], 0) << "thread " << t;
        }
    }
    EXPECT_TRUE(AtBaseline());
}

} // namespace
} // namespace pwtest
