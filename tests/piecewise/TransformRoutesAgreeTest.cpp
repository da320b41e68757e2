// The grid route against the scan of every piece, on random models and batches: the same
// images bit for bit, the same transform calls with the same points, the same region tests, and
// the same state after a failure.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/testing.h"
#include "piecewise/PiecewiseXForm.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"
#include "TransformSupport.h"

namespace pwtest {
namespace {

// Random models and batches go through MapBatch by different ways, and RunOn reduces each run to
// an Outcome that can be compared with another run's over the same model. The scan is the
// yardstick: the grid route must match its Outcome, first without a fault and then with the same
// fault planned for both. The generators share one engine by reference, so an added or removed
// draw changes the models and batches that follow it. Two more tests use a model of 4500 small
// pieces and demand a minimum number of transforms.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Outlines on a lattice of step 1 over [0, 40], so that lattice points fall on their vertices
// and edges: triangles (some collinear), rectangles, L shapes and stars (concave).
std::vector<double> RandomOutline(std::mt19937& rng)
{
    std::uniform_int_distribution<int> coordinate(0, 40);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> size(1, 12);
    const double x0 = coordinate(rng);
    const double y0 = coordinate(rng);
    switch (kind(rng)) {
    case 0:
        return {x0,
                y0,
                static_cast<double>(coordinate(rng)),
                static_cast<double>(coordinate(rng)),
                static_cast<double>(coordinate(rng)),
                static_cast<double>(coordinate(rng))};
    case 1:
        return Rectangle(x0, y0, x0 + size(rng), y0 + size(rng));
    case 2: {
        // Both sides are 2 to 13, so their halves round down to at least 1 and stay below the full
        // length: the notch never vanishes. With w = 5 and h = 4 the inner corner is (x0 + 2, y0 +
        // 2).
        const double w = size(rng) + 1;
        const double h = size(rng) + 1;
        const double cx = std::floor(w / 2);
        const double cy = std::floor(h / 2);
        return {x0, y0, x0 + w, y0, x0 + w, y0 + cy, x0 + cx, y0 + cy, x0 + cx, y0 + h, x0, y0 + h};
    }
    default: {
        std::vector<double> star;
        const int spikes = 4 + static_cast<int>(rng() % 4);
        const double outer = size(rng) + 2;
        for (int k = 0; k < 2 * spikes; ++k) {
            const double angle = 3.141592653589793 * k / spikes;
            // Even steps are the tips, odd steps the notches between them, and rounding puts both
            // on the lattice. With outer = 3 and four spikes, k = 0 gives (x0 + 3, y0); k = 1 at
            // 45 degrees has radius 1 and rounds 0.71 to 1, giving (x0 + 1, y0 + 1).
            const double radius = (k % 2 == 0) ? outer : outer / 3;
            star.push_back(x0 + std::round(radius * std::cos(angle)));
            star.push_back(y0 + std::round(radius * std::sin(angle)));
        }
        return star;
    }
    }
}

std::vector<PieceSpec> RandomModel(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<double> coefficient(-3.0, 3.0);
    std::vector<PieceSpec> specs;
    for (int i = 0; i < count; ++i) {
        PieceSpec spec;
        // Elements 2 and 5 are the translation. Multiples of the piece's number there set pieces
        // apart even where their random coefficients are close: piece 3 adds (300, -21).
        spec.coefficients = {coefficient(rng), coefficient(rng), 100.0 * i,
                             coefficient(rng), coefficient(rng), -7.0 * i};
        // The conditional binds loosest: piece 0 gets an outline half the time, the others six
        // times in seven. A piece passed over keeps both outlines empty.
        if (i == 0 ? rng() % 2 == 0 : rng() % 7 != 0) {
            spec.source = RandomOutline(rng);
            spec.destination = spec.source;
        }
        specs.push_back(std::move(spec));
    }
    return specs;
}

std::vector<double> RandomPoints(std::mt19937& rng, int n)
{
    std::uniform_int_distribution<int> lattice(-2, 42);
    std::uniform_real_distribution<double> anywhere(-5.0, 45.0);
    std::vector<double> points;
    for (int j = 0; j < n; ++j) {
        const unsigned pick = rng() % 20;
        double x;
        double y;
        if (pick < 8) {
            x = lattice(rng);
            y = lattice(rng);
        } else if (pick < 10) {
            x = lattice(rng) + 0.5;
            y = lattice(rng);
        } else if (pick < 17) {
            x = anywhere(rng);
            y = anywhere(rng);
        } else if (pick == 17) {
            x = rng() % 2 ? kNaN : anywhere(rng);
            y = rng() % 2 ? kNaN : lattice(rng);
        } else if (pick == 18) {
            x = rng() % 2 ? kInf : -kInf;
            y = lattice(rng);
        } else {
            // Negative zero equals zero in comparisons but has different bits, so a route that
            // lost the sign would show in a bitwise check. 1e300 is finite yet far beyond what a
            // 64-bit integer holds.
            x = -0.0;
            y = 1e300;
        }
        points.push_back(x);
        points.push_back(y);
    }
    return points;
}

// Two outcomes can be compared only if they come from the same model object, since regionTests is
// keyed by the addresses of its outline records.
struct Outcome {
    std::vector<double> result;
    std::vector<std::tuple<int, std::vector<double>>> transforms; // piece, points received
    std::vector<std::tuple<int, const void*, int64_t>> calls;     // every call but the region tests
    std::map<const void*, int> regionTests;                       // per outline record
    std::vector<std::string> messages;
};

Outcome RunOn(Way way, const PiecewiseXForm& model, const std::vector<double>& input, bool inPlace,
              const Jtst_Operation failOp = JTST_OP_NONE, int32_t failNth = 0)
{
    Outcome outcome;
    std::vector<double> buffer = input;
    // The filler is the same in each run, so after a failure the slots left unwritten compare
    // equal, and a slot written by just one route stands out.
    std::vector<double> output(input.size(), 0.25);
    OwnedReport err;
    if (failOp != JTST_OP_NONE) {
        // Planned before MapBatch, so failNth counts calls within this batch; the clearing below
        // keeps a fault that was not reached from hitting the next run.
        jtst_FailCall(failOp, failNth, JTST_FAULT_BOTH);
    }
    {
        TransformWatch watch;
        CallLog log;
        MapBatch(way, model, static_cast<int32_t>(input.size() / 2), buffer.data(), inPlace ? nullptr : output.data(),
                 err.Location());
        log.Stop();
        jtst_ClearFaults();
        for (const SeenTransform& seen : watch.Calls()) {
            std::vector<double> flat;
            for (const auto& p : seen.points) {
                flat.push_back(p[0]);
                flat.push_back(p[1]);
            }
            outcome.transforms.emplace_back(PieceOfXForm(model, seen.xform), std::move(flat));
        }
        for (const Jtst_Call& call : log.Calls()) {
            if (call.op == JTST_jmos_PointInsidePoly) {
                // Region tests are counted per outline without their order, because a route that
                // works cell by cell may reach the same tests in another sequence.
                ++outcome.regionTests[call.object];
            } else {
                // Blocks and matrices lie wherever the heap puts them; transforms are the model's.
                outcome.calls.emplace_back(call.op, call.op == JTST_jxfr_Transform ? call.object : nullptr, call.arg1);
            }
        }
    }
    outcome.result = inPlace ? buffer : output;
    outcome.messages = ChainMessages(err.Get());
    return outcome;
}

// Requires the same calls in the same order with bit-identical points. The vectors' own == would
// find a NaN point different from itself and would accept 0.0 for -0.0.
bool SameTransforms(const Outcome& a, const Outcome& b)
{
    if (a.transforms.size() != b.transforms.size()) {
        return false;
    }
    for (size_t k = 0; k < a.transforms.size(); ++k) {
        if (std::get<0>(a.transforms[k]) != std::get<0>(b.transforms[k]) ||
            !SameBits(std::get<1>(a.transforms[k]), std::get<1>(b.transforms[k]))) {
            return false;
        }
    }
    return true;
}

class TransformRoutesAgree : public HostFixture {};

TEST_F(TransformRoutesAgree, RandomModelsAndBatches)
{
    const int counts[] = {1, 2, 3, 5, 8, 13, 40, 300};
    const int sizes[] = {1, 3, 4, 5, 9, 33, 200, 3000};
    std::mt19937 rng(20261222);
    for (int trial = 0; trial < 160; ++trial) {
        // The piece count changes with each trial, the batch size every 8 and the output mode
        // every 64. Trial 83 takes counts[3] = 5 pieces and sizes[2] = 4 points, in place.
        const int count = counts[trial % 8];
        const int n = sizes[(trial / 8) % 8];
        const bool inPlace = (trial / 64) % 2 == 1;
        SCOPED_TRACE("trial " + std::to_string(trial) + ": " + std::to_string(count) + " pieces, " + std::to_string(n) +
                     " points" + (inPlace ? ", in place" : ""));
        PiecewiseXForm model = MakeModel(RandomModel(rng, count));
        const std::vector<double> input = RandomPoints(rng, n);

        const Outcome scan = RunOn(Way::Scan, model, input, inPlace);
        const Outcome grid = RunOn(Way::Grid, model, input, inPlace);
        const Outcome member = RunOn(Way::Member, model, input, inPlace);
        ASSERT_TRUE(scan.messages.empty()) << scan.messages[0];
        EXPECT_TRUE(grid.messages.empty());
        EXPECT_TRUE(SameBits(scan.result, grid.result)) << "the images differ";
        EXPECT_TRUE(SameBits(scan.result, member.result)) << "the class's images differ";
        EXPECT_TRUE(SameTransforms(scan, grid)) << "the transform calls differ";
        EXPECT_EQ(scan.calls, grid.calls);
        EXPECT_EQ(scan.regionTests, grid.regionTests) << "the region tests differ";

        // A failure at a random matrix or transform leaves the same state on both routes.
        if (!scan.transforms.empty()) {
            const Jtst_Operation op = rng() % 2 ? JTST_jgda_BaseDataCreate : JTST_jxfr_Transform;
            // Each transform call has one matrix created for it, so a number from 1 to the
            // transform count reaches a real call for either operation. With no transforms this
            // would be a remainder by zero, hence the check above.
            const int32_t nth = 1 + static_cast<int32_t>(rng() % scan.transforms.size());
            SCOPED_TRACE(std::string("failing ") + jtst_OperationName(op) + " #" + std::to_string(nth));
            const Outcome scanFailed = RunOn(Way::Scan, model, input, inPlace, op, nth);
            const Outcome gridFailed = RunOn(Way::Grid, model, input, inPlace, op, nth);
            // Without this, two runs that both missed the fault would agree on empty chains and
            // pass.
            EXPECT_FALSE(scanFailed.messages.empty());
            EXPECT_EQ(scanFailed.messages, gridFailed.messages);
            EXPECT_TRUE(SameBits(scanFailed.result, gridFailed.result)) << "the states after the failure differ";
            EXPECT_TRUE(SameTransforms(scanFailed, gridFailed));
        }
    }
}

PiecewiseXForm ManySmallPiecesModel(std::mt19937& rng)
{
    std::uniform_int_distribution<int> cell(0, 79);
    std::uniform_real_distribution<double> coefficient(0.5, 1.5);
    std::vector<PieceSpec> specs{{kIdentity, {}, {}}};
    for (int i = 1; i < 4500; ++i) {
        // Triangles on a half-unit lattice over [0, 40]^2, overlapping where two share a cell.
        const double x = cell(rng) * 0.5;
        const double y = cell(rng) * 0.5;
        // Pieces divisible by 3 are 0.5 by 1 rectangles, the rest right triangles with legs of 1.
        // With 4499 outlines on 6400 lattice positions, reaching into neighbouring positions, many
        // overlap and compete for the same points.
        const std::vector<double> outline =
            i % 3 == 0 ? Rectangle(x, y, x + 0.5, y + 1.0) : std::vector<double>{x, y, x + 1.0, y, x, y + 1.0};
        specs.push_back({{coefficient(rng), 0.0, 1.0 * i, 0.0, coefficient(rng), -1.0 * i}, outline, outline});
    }
    return MakeModel(specs);
}

void ExpectRoutesAgree(const PiecewiseXForm& model, const std::vector<double>& input, size_t leastTransforms)
{
    const Outcome scan = RunOn(Way::Scan, model, input, false);
    const Outcome grid = RunOn(Way::Grid, model, input, false);
    EXPECT_TRUE(scan.messages.empty());
    EXPECT_TRUE(grid.messages.empty());
    EXPECT_TRUE(SameBits(scan.result, grid.result)) << "the images differ";
    EXPECT_TRUE(SameTransforms(scan, grid)) << "the transform calls differ";
    EXPECT_EQ(scan.calls, grid.calls);
    EXPECT_EQ(scan.regionTests, grid.regionTests) << "the region tests differ";
    // The bound is exclusive; identical but nearly empty runs would prove little.
    EXPECT_GT(scan.transforms.size(), leastTransforms) << "the pieces should take points";
}

// A batch over a small part of a large model, as a raster window is: only the pieces whose box
// meets the points are gridded, yet pieces whose box just touches the points' extent, and NaN
// points that every piece is tried for, are still tested as the scan tests them.
TEST_F(TransformRoutesAgree, PointsOverPartOfTheModel)
{
    std::mt19937 rng(11);
    PiecewiseXForm model = ManySmallPiecesModel(rng);
    std::uniform_real_distribution<double> inside(12.0, 15.5);
    std::uniform_int_distribution<int> lattice(24, 31);
    for (int n : {500, 5000, 70000}) {
        SCOPED_TRACE(std::to_string(n) + " points");
        std::vector<double> input;
        for (int j = 0; j < n; ++j) {
            const unsigned pick = rng() % 10;
            double x = inside(rng);
            double y = inside(rng);
            if (pick < 3) {
                // On the half-unit lattice: vertices and edges of pieces, the extent's own bounds.
                x = lattice(rng) * 0.5;
                y = lattice(rng) * 0.5;
            } else if (pick == 3 && j % 50 == 0) {
                x = kNaN;
            }
            input.push_back(x);
            input.push_back(y);
        }
        // The points cover 3.5 by 3.5 units of a model about 40 by 40, so far fewer pieces can
        // take points than in ManySmallPieces, and the bound is 20 instead of 1000.
        ExpectRoutesAgree(model, input, 20);
    }
}

// Thousands of small pieces: with enough points the grid route takes them cell after cell.
TEST_F(TransformRoutesAgree, ManySmallPieces)
{
    std::mt19937 rng(7);
    PiecewiseXForm model = ManySmallPiecesModel(rng);
    // The first batch has fewer points than the model has pieces, the second many more.
    for (int n : {3000, 70000}) {
        SCOPED_TRACE(std::to_string(n) + " points");
        ExpectRoutesAgree(model, RandomPoints(rng, n), 1000);
    }
}

} // namespace
} // namespace pwtest
