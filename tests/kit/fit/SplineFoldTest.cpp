// A spline that folds between control points still gives pieces with finite affines, a model
// that inverts, and the spline within the tolerance wherever it does not fold; a triangle whose
// affine overflows is no piece.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fit/ThinPlateSpline.h"
#include "fit/TriangleAffine.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/PieceSteps.h"
#include "support/HostFixture.h"

namespace {

using piecewise::kit::FitMethod;
using piecewise::kit::FitOptions;
using piecewise::kit::Point;
using piecewise::kit::PointPair;

class KitSplineFold : public pwtest::HostFixture {};

// A result must be present exactly when all six coefficients are finite. Having some area is not
// enough, as the overflowing sliver shows.
TEST(KitTriangleAffine, SolvesATriangleAndRefusesOneWithoutAFiniteAffine)
{
    struct Case {
        const char* name;
        PointPair a, b, c;
        bool solvable;
    };
    // tiny squared is 1e-320, subnormal but not zero, so the area does not vanish. The scale huge
    // / tiny would be 1e360, beyond the largest double of about 1.8e308.
    const double tiny = 1e-160, huge = 1e200;
    // In the rounding sliver, ux vy is 1 + 2^-29 + 2^-60 and vx uy is 1 + 2^-29. The difference of
    // 2^-60 is lost once the first product is rounded to a double, whose spacing there is 2^-52.
    const std::vector<Case> cases{
        {"a plain triangle", {{0, 0}, {10, 20}}, {{2, 0}, {14, 20}}, {{0, 4}, {10, 32}}, true},
        // ux vy rounds to vx uy: only the exact difference of products sees the area.
        {"a sliver that rounding would flatten",
         {{0, 0}, {0, 0}},
         {{1 + std::ldexp(1.0, -30), 1}, {1, 0}},
         {{1 + std::ldexp(1.0, -29), 1 + std::ldexp(1.0, -30)}, {0, 1}},
         true},
        {"no area", {{0, 0}, {0, 0}}, {{1, 1}, {1, 1}}, {{2, 2}, {2, 3}}, false},
        // The determinant is subnormal and the quotients overflow.
        {"a sliver whose affine overflows", {{0, 0}, {0, 0}}, {{tiny, 0}, {huge, 0}}, {{0, tiny}, {0, huge}}, false},
        {"a target not finite",
         {{0, 0}, {0, 0}},
         {{1, 0}, {std::numeric_limits<double>::infinity(), 0}},
         {{0, 1}, {0, 1}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::array<double, 6>> affine = piecewise::kit::TriangleAffine(c.a, c.b, c.c);
        ASSERT_EQ(affine.has_value(), c.solvable);
        if (affine) {
            for (double value : *affine) {
                EXPECT_TRUE(std::isfinite(value));
            }
        }
        // Only this case is checked at its vertices, with coefficients 2, 0, 10, 0, 3, 20. The
        // solvable sliver has coefficients near 2^60 that cancel at its corners, so rounding alone
        // could put the result far off.
        if (affine && c.name == std::string("a plain triangle")) {
            for (const PointPair* p : {&c.a, &c.b, &c.c}) {
                const auto& k = *affine;
                EXPECT_DOUBLE_EQ(k[0] * p->source.x + k[1] * p->source.y + k[2], p->target.x);
                EXPECT_DOUBLE_EQ(k[3] * p->source.x + k[4] * p->source.y + k[5], p->target.y);
            }
        }
    }
}

// A jittered grid over 3200 x 2250 pixels onto an affine map of it with residuals so large
// that the spline folds between neighbouring points.
std::vector<PointPair> FoldingPoints(unsigned seed, int side, double sigma)
{
    std::mt19937 random(seed);
    // A quarter of a cell either way keeps each point between 0.25 and 0.75 of its own cell, so
    // neighbours stay at least half a cell apart and no source repeats.
    std::uniform_real_distribution<double> jitter(-0.25, 0.25);
    // With side 6, neighbouring targets are about 1067 apart in X and 750 in Y. At sigma 400 the
    // difference of two residuals has a deviation of about 566, enough to swap neighbours.
    std::normal_distribution<double> residual(0.0, sigma);
    const double stepX = 3200.0 / side, stepY = 2250.0 / side;
    std::vector<PointPair> points;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const double x = (i + 0.5 + jitter(random)) * stepX, y = (j + 0.5 + jitter(random)) * stepY;
            points.push_back(
                {{x, y}, {500000 + 2 * x + 0.1 * y + residual(random), 7000000 - 0.1 * x - 2 * y + residual(random)}});
        }
    }
    return points;
}

TEST_F(KitSplineFold, AFoldingSplineGivesFiniteAffinesAModelThatInvertsAndTheSplineWithinTheTolerance)
{
    struct Case {
        unsigned seed;
        int side;
        double sigma;
        double tolerance;
    };
    const std::vector<Case> cases{{1, 6, 400, 0.313}, {2, 6, 600, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " tolerance " + std::to_string(c.tolerance));
        const std::vector<PointPair> points = FoldingPoints(c.seed, c.side, c.sigma);
        FitOptions options;
        options.method = FitMethod::ThinPlateSpline;
        options.tolerance = c.tolerance;
        const piecewise::kit::FitResult fit = piecewise::kit::Fit(points, options);
        EXPECT_LE(fit.achieved, c.tolerance);
        EXPECT_TRUE(fit.degenerate.empty());

        const int32_t pieces = fit.model.PieceCount();
        ASSERT_GT(pieces, 1);
        for (int32_t piece = 0; piece < pieces; ++piece) {
            for (const piecewise::kit::PieceStep& step : piecewise::kit::PieceSteps(fit.model, piece)) {
                for (double value : step.forward) {
                    ASSERT_TRUE(std::isfinite(value)) << "piece " << piece;
                }
            }
        }
        const piecewise::kit::Model inverse = fit.model.Inverse();
        // The inverse has one piece fewer for each entry in fit.flat, and no other piece may go
        // missing.
        EXPECT_EQ(inverse.PieceCount(), pieces - static_cast<int32_t>(fit.flat.size()));

        // Off the samples, over the points' hull, where the spline keeps its orientation.
        const std::optional<piecewise::kit::ThinPlateSpline> spline = piecewise::kit::ThinPlateSpline::Fit(points);
        ASSERT_TRUE(spline);
        std::vector<double> xy;
        const double h = 1.0;
        // With side 6 the outermost points lie at or beyond x 400 and 2800 and y 281.25 and
        // 1968.75, whatever the jitter. This range therefore stays inside the hull for every seed.
        for (double y = 300.13; y <= 1950; y += 37.1) {
            for (double x = 400.29; x <= 2800; x += 41.3) {
                const Point here = spline->Evaluate({x, y});
                const Point right = spline->Evaluate({x + h, y}), up = spline->Evaluate({x, y + h});
                // Signed area of the image of a one-pixel step right and up. The underlying affine
                // has determinant 2 * -2 + 0.1 * 0.1 = -3.99, so a negative value means not
                // folded.
                const double jacobian = (right.x - here.x) * (up.y - here.y) - (right.y - here.y) * (up.x - here.x);
                const Point left = spline->Evaluate({x - 3 * h, y}), down = spline->Evaluate({x, y - 3 * h});
                // The same test over three pixels the other way, about -36 for the affine alone.
                // Asking both to be negative drops samples right beside a fold.
                const double before = (here.x - left.x) * (here.y - down.y) - (here.y - left.y) * (here.x - down.x);
                if (jacobian < 0 && before < 0) { // y down onto y up: kept orientation is turned over
                    xy.insert(xy.end(), {x, y});
                }
            }
        }
        // Of some 2650 samples enough must survive the filter, or the loop below would pass having
        // compared next to nothing.
        ASSERT_GT(xy.size(), 200u);
        // Map overwrites its argument, so the source positions are kept for evaluating the spline.
        const std::vector<double> input = xy;
        fit.model.Map(xy);
        for (size_t k = 0; k < xy.size(); k += 2) {
            const Point exact = spline->Evaluate({input[k], input[k + 1]});
            ASSERT_LE(std::hypot(xy[k] - exact.x, xy[k + 1] - exact.y), c.tolerance)
                << "at " << input[k] << " " << input[k + 1];
        }
    }
}

} // namespace
