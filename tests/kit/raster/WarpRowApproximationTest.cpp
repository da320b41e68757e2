// The warp's approximation of row runs: within the threshold of the exact mapping, exact where a
// span bends too much, at most two model calls for several rows, the rows ahead kept for the
// next calls, and a failing model fails the row it fails on.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "raster/RowApproximation.h"

namespace {

using piecewise::kit::ApproximateRowRun;
using piecewise::kit::KeptExactly;
using piecewise::kit::kKnotStride;
using piecewise::kit::RowApproximation;

// An exact mapping for the approximation to call: counts the calls and the points, fails the
// call numbered failCall and every call with a row from failFromRow on, and marks the points
// that `bad` picks as not mapped.
struct FakeModel {
    std::function<void(double&, double&)> map;
    std::function<bool(double)> bad = [](double) { return false; };
    int calls = 0;
    int points = 0;
    int failCall = -1;
    double failFromRow = 1e300;
};

int MapThroughFake(void* argument, int, int count, double* x, double* y, double*, int* success)
{
    auto* fake = static_cast<FakeModel*>(argument);
    fake->points += count;
    if (fake->calls++ == fake->failCall || *std::max_element(y, y + count) >= fake->failFromRow) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        success[i] = fake->bad(x[i]) ? 0 : 1;
        fake->map(x[i], y[i]);
    }
    return 1;
}

struct RowResult {
    std::vector<double> x, y;
    std::vector<int> success;
    int result = 0;
};

// Output pixel centres first + 0.5 ... along row `row`, approximated with what `rows` keeps.
RowResult Approximate(RowApproximation& rows, FakeModel& fake, int count, double threshold, double first = 10,
                      double row = 7.5)
{
    RowResult run;
    for (int i = 0; i < count; ++i) {
        run.x.push_back(first + 0.5 + i);
        run.y.push_back(row);
    }
    run.success.assign(count, -1);
    run.result = ApproximateRowRun(rows, threshold, MapThroughFake, &fake, count, run.x.data(), run.y.data(),
                                   run.success.data());
    return run;
}

RowResult Approximate(FakeModel& fake, int count, double threshold, double first = 10)
{
    RowApproximation rows;
    return Approximate(rows, fake, count, threshold, first);
}

// The largest error in x plus y against the exact mapping.
double WorstError(const FakeModel& fake, const RowResult& run, double first = 10, double row = 7.5)
{
    double worst = 0;
    for (size_t i = 0; i < run.x.size(); ++i) {
        double x = first + 0.5 + static_cast<double>(i), y = row;
        fake.map(x, y);
        worst = std::max(worst, std::fabs(run.x[i] - x) + std::fabs(run.y[i] - y));
    }
    return worst;
}

TEST(WarpRowApproximation, StaysWithinTheThresholdInOneOrTwoModelCalls)
{
    struct Case {
        const char* name;
        std::function<void(double&, double&)> map;
        int count;
        double threshold;
        int calls;
        double worst; // the largest error allowed
    };
    const Case cases[] = {
        {"affine",
         [](double& x, double& y) {
             y = 0.1 * x + 0.9 * y + 3;
             x = 0.8 * x - 0.2 * y + 5;
         },
         2000, 0.125, 1, 1e-9},
        {"gentle bend", [](double& x, double& y) { y += 2 * std::cos(x / 1500); }, 1962, 0.125, 1, 0.125},
        {"run not a multiple of the stride", [](double& x, double&) { x += 1e-5 * x * x; }, 4 * kKnotStride + 3, 0.02,
         1, 0.02},
        // A kink of 0.5 pixels every 40: the spans with one near their middle are mapped exactly.
        // A kink off the middle of a span misses up to twice what the middle shows, as in GDAL's
        // own test.
        {"kinks", [](double& x, double& y) { y += 0.5 * std::fabs(std::remainder(x, 80.0)) / 40.0; }, 1000, 0.125, 2,
         0.25},
        {"strong curve", [](double& x, double& y) { y += 0.05 * x * x; }, 500, 0.125, 2, 1e-9},
        {"threshold 0", [](double& x, double& y) { y += 1e-3 * x * x; }, 300, 0.0, 2, 1e-9},
    };
    for (const Case& c : cases) {
        FakeModel fake{c.map};
        RowResult run = Approximate(fake, c.count, c.threshold);
        EXPECT_EQ(run.result, 1) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
        EXPECT_LE(WorstError(fake, run), c.worst + 1e-9) << c.name;
        for (int s : run.success) {
            ASSERT_EQ(s, 1) << c.name;
        }
    }
}

TEST(WarpRowApproximation, ExactWhereTheModelMapsNothing)
{
    // Points from 300 on are not mapped: the spans that touch them are mapped point by point, so
    // each keeps its own flag, and the spans before stay approximated.
    FakeModel fake{[](double& x, double& y) { y += 1e-6 * x * x; }, [](double x) { return x >= 300; }};
    RowResult run = Approximate(fake, 640, 0.125, 0);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(fake.calls, 2);
    for (size_t i = 0; i < run.success.size(); ++i) {
        ASSERT_EQ(run.success[i], i + 0.5 >= 300 ? 0 : 1) << i;
    }
    EXPECT_LE(WorstError(fake, run, 0), 0.125);
}

TEST(WarpRowApproximation, KeepsTheRowsAheadForTheNextCalls)
{
    auto bend = [](double& x, double& y) {
        x += 0.01 * y;
        y += 3 * std::cos(x / 700);
    };
    FakeModel fake{bend};
    RowApproximation rows;
    ASSERT_EQ(Approximate(rows, fake, 1000, 0.125, 10, 7.5).result, 1);
    const int callsForTheFirst = fake.calls;
    EXPECT_EQ(callsForTheFirst, 1);
    // The next rows of the same run cost no call, and are what a row mapped alone would be.
    for (int r = 1; r < piecewise::kit::kRowsAhead; ++r) {
        RowResult run = Approximate(rows, fake, 1000, 0.125, 10, 7.5 + r);
        ASSERT_EQ(run.result, 1);
        EXPECT_EQ(fake.calls, callsForTheFirst) << r;
        FakeModel alone{bend};
        RowApproximation fresh;
        RowResult single = Approximate(fresh, alone, 1000, 0.125, 10, 7.5 + r);
        EXPECT_EQ(run.x, single.x) << r;
        EXPECT_EQ(run.y, single.y) << r;
        EXPECT_LE(WorstError(fake, run, 10, 7.5 + r), 0.125) << r;
    }
    // A row past them, another run, a row between two rows, or a run with other x: mapped anew.
    ASSERT_EQ(Approximate(rows, fake, 1000, 0.125, 10, 7.5 + piecewise::kit::kRowsAhead).result, 1);
    EXPECT_EQ(fake.calls, callsForTheFirst + 1);
    ASSERT_EQ(Approximate(rows, fake, 1200, 0.125, 10, 7.5).result, 1);
    EXPECT_EQ(fake.calls, callsForTheFirst + 2);
    ASSERT_EQ(Approximate(rows, fake, 1200, 0.125, 10, 8.0).result, 1);
    EXPECT_EQ(fake.calls, callsForTheFirst + 3);
    RowResult shifted = Approximate(rows, fake, 1200, 0.125, 11, 8.0);
    ASSERT_EQ(shifted.result, 1);
    EXPECT_EQ(fake.calls, callsForTheFirst + 4);
    EXPECT_LE(WorstError(fake, shifted, 11, 8.0), 0.125);
}

TEST(WarpRowApproximation, KeptPointsAnswerOnlyWhereTheyAreExact)
{
    // A step of 2 pixels at x = 300: the span across it is mapped exactly, the rest approximated.
    auto step = [](double& x, double& y) {
        y += 1e-5 * x * x;
        x += x > 300 ? 2 : 0;
    };
    FakeModel fake{step};
    RowApproximation rows;
    ASSERT_EQ(Approximate(rows, fake, 1000, 0.125, 0, 7.5).result, 1);
    const int calls = fake.calls;
    struct Case {
        const char* name;
        double x, y;
        bool kept;
    };
    const Case cases[] = {
        {"a knot", 64.5, 7.5, true},
        {"the last point", 999.5, 7.5 + 3, true},
        {"in the exact span", 301.5, 7.5 + 1, true},
        {"in a straight span", 100.5, 7.5, false},
        {"off the run's pixels", 64.25, 7.5, false},
        {"past the run", 1000.5, 7.5, false},
        {"a row not kept", 64.5, 7.5 + piecewise::kit::kRowsAhead, false},
        {"between rows", 64.5, 8.0, false},
    };
    for (const Case& c : cases) {
        double x = c.x, y = c.y;
        int success = -1;
        ASSERT_EQ(KeptExactly(rows, x, y, success), c.kept) << c.name;
        if (c.kept) {
            double ex = c.x, ey = c.y;
            step(ex, ey);
            EXPECT_EQ(x, ex) << c.name;
            EXPECT_EQ(y, ey) << c.name;
            EXPECT_EQ(success, 1) << c.name;
        } else {
            EXPECT_EQ(x, c.x) << c.name;
            EXPECT_EQ(success, -1) << c.name;
        }
    }
    EXPECT_EQ(fake.calls, calls);
    RowApproximation empty;
    double x = 64.5, y = 7.5;
    int success = 0;
    EXPECT_FALSE(KeptExactly(empty, x, y, success));
}

TEST(WarpRowApproximation, AFailingModelFailsTheRowItFailsOn)
{
    // The rows ahead are tried first, quietly, then the row alone, in two calls for this curve.
    struct Case {
        const char* name;
        int failCall;
        double failFromRow;
        int result;
    };
    const Case cases[] = {
        {"fails everywhere", -1, 7.5, 0},
        {"fails past the row", -1, 8.5, 1},
        {"fails past the row and on the row's second call", 2, 8.5, 0},
    };
    for (const Case& c : cases) {
        FakeModel fake{[](double& x, double& y) { y += 0.05 * x * x; }};
        fake.failCall = c.failCall;
        fake.failFromRow = c.failFromRow;
        RowApproximation rows;
        RowResult run = Approximate(rows, fake, 500, 0.125);
        EXPECT_EQ(run.result, c.result) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(fake.calls, 3) << c.name;
            EXPECT_LE(WorstError(fake, run), 1e-9) << c.name;
            // Only the row asked for was kept: the next one fails on its own.
            EXPECT_EQ(Approximate(rows, fake, 500, 0.125, 10, 8.5).result, 0) << c.name;
        }
    }
}

} // namespace
