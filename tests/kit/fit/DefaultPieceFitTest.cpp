// Piece 0 as a similarity (helmert) and as a homography (projective): exact through as many
// points as fix them, least squares beyond, each checked against a solve of its own here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "fit/HelmertFit.h"
#include "fit/ProjectiveFit.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Fit.h"
#include "support/HostFixture.h"

namespace {

using piecewise::kit::DefaultKind;
using piecewise::kit::Point;
using piecewise::kit::PointPair;

using Homography = std::array<double, 9>;

// A document photographed at a slant, in map-sized coordinates.
const Homography kSlant{0.9, 0.2, 3.5e5, -0.1, 1.1, 6.7e6, 2e-5, -1e-5, 1.0};

Point Through(const Homography& h, Point p)
{
    double w = h[6] * p.x + h[7] * p.y + h[8];
    return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

// Small fixed offsets in place of measurement noise, the same on every run.
Point Wobble(size_t i)
{
    return {0.3 * std::sin(1.7 * static_cast<double>(i) + 0.4), 0.25 * std::cos(2.3 * static_cast<double>(i) + 1.1)};
}

std::vector<Point> Sources(size_t count)
{
    std::vector<Point> sources;
    for (size_t i = 0; i < count; ++i) {
        sources.push_back({400.0 * static_cast<double>(i % 4) + 37.0 * static_cast<double>(i),
                           300.0 * static_cast<double>(i / 4) + 11.0 * static_cast<double>(i * i % 7)});
    }
    return sources;
}

double SquaredDistances(const Homography& h, const std::vector<Point>& from, const std::vector<Point>& to)
{
    double sum = 0;
    for (size_t i = 0; i < from.size(); ++i) {
        Point m = Through(h, from[i]);
        sum += (m.x - to[i].x) * (m.x - to[i].x) + (m.y - to[i].y) * (m.y - to[i].y);
    }
    return sum;
}

using Rows = std::vector<std::vector<double>>;

// The least squares solution of rows x = rhs, by its normal equations and Gaussian elimination
// with partial pivoting.
std::vector<double> LeastSquares(const Rows& rows, const std::vector<double>& rhs)
{
    size_t n = rows[0].size();
    Rows a(n, std::vector<double>(n + 1, 0.0));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                a[i][j] += rows[r][i] * rows[r][j];
            }
            a[i][n] += rows[r][i] * rhs[r];
        }
    }
    for (size_t c = 0; c < n; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        std::swap(a[c], a[pivot]);
        for (size_t r = 0; r < n; ++r) {
            if (r != c) {
                double f = a[r][c] / a[c][c];
                for (size_t k = c; k <= n; ++k) {
                    a[r][k] -= f * a[c][k];
                }
            }
        }
    }
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = a[i][n] / a[i][i];
    }
    return x;
}

// Gauss-Newton on the raw coordinates with h8 held at 1 and a Jacobian by central differences,
// started from the homography the points were made with.
Homography IndependentProjective(Homography h, const std::vector<Point>& from, const std::vector<Point>& to)
{
    for (int iteration = 0; iteration < 50; ++iteration) {
        Rows jacobian(2 * from.size(), std::vector<double>(8));
        std::vector<double> residual(2 * from.size());
        for (size_t i = 0; i < from.size(); ++i) {
            Point m = Through(h, from[i]);
            residual[2 * i] = to[i].x - m.x;
            residual[2 * i + 1] = to[i].y - m.y;
            for (int k = 0; k < 8; ++k) {
                double step = 1e-6 * std::max(std::fabs(h[k]), 1e-9);
                Homography up = h, down = h;
                up[k] += step;
                down[k] -= step;
                Point a = Through(up, from[i]), b = Through(down, from[i]);
                jacobian[2 * i][k] = (a.x - b.x) / (2 * step);
                jacobian[2 * i + 1][k] = (a.y - b.y) / (2 * step);
            }
        }
        std::vector<double> delta = LeastSquares(jacobian, residual);
        for (int k = 0; k < 8; ++k) {
            h[k] += delta[k];
        }
    }
    return h;
}

TEST(DefaultPieceFit, HelmertIsExactThroughTwoPointsAndLeastSquaresBeyond)
{
    // A turn by atan2(0.6, 0.8) at scale 1 times 2.5, and a shift.
    const std::array<double, 6> similarity{2.0, -1.5, 1000.0, 1.5, 2.0, -500.0};
    auto apply = [](const std::array<double, 6>& c, Point p) {
        return Point{c[0] * p.x + c[1] * p.y + c[2], c[3] * p.x + c[4] * p.y + c[5]};
    };
    std::vector<Point> two{{10, 20}, {-30, 45}};
    std::optional<std::array<double, 6>> exact =
        piecewise::kit::FitHelmert(two, {apply(similarity, two[0]), apply(similarity, two[1])});
    ASSERT_TRUE(exact);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR((*exact)[k], similarity[k], 1e-12 * std::max(1.0, std::fabs(similarity[k]))) << k;
    }

    // Eight points off the similarity: the four unknowns solved here by plain least squares.
    std::vector<Point> from = Sources(8), to;
    Rows design;
    std::vector<double> rhs;
    for (size_t i = 0; i < from.size(); ++i) {
        Point t = apply(similarity, from[i]);
        to.push_back({t.x + Wobble(i).x, t.y + Wobble(i).y});
        design.push_back({from[i].x, -from[i].y, 1, 0});
        design.push_back({from[i].y, from[i].x, 0, 1});
        rhs.push_back(to[i].x);
        rhs.push_back(to[i].y);
    }
    std::vector<double> solved = LeastSquares(design, rhs);
    std::optional<std::array<double, 6>> fitted = piecewise::kit::FitHelmert(from, to);
    ASSERT_TRUE(fitted);
    const std::array<double, 6> expected{solved[0], -solved[1], solved[2], solved[1], solved[0], solved[3]};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR((*fitted)[k], expected[k], 1e-9 * std::max(1.0, std::fabs(expected[k]))) << k;
    }
    EXPECT_FALSE(piecewise::kit::FitHelmert({{1, 1}, {1, 1}}, {{0, 0}, {5, 5}}));
}

TEST(DefaultPieceFit, ProjectiveIsExactThroughFourPoints)
{
    std::vector<Point> from{{0, 0}, {2000, 0}, {2000, 1500}, {0, 1500}}, to;
    for (const Point& p : from) {
        to.push_back(Through(kSlant, p));
    }
    std::optional<Homography> h = piecewise::kit::FitProjective(from, to);
    ASSERT_TRUE(h);
    EXPECT_EQ((*h)[8], 1.0);
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR((*h)[k], kSlant[k], 1e-8 * std::max(std::fabs(kSlant[k]), 1e-5)) << k;
    }
    // Exact away from the four points too.
    for (const Point& p : std::vector<Point>{{1000, 750}, {-500, 3000}}) {
        Point a = piecewise::kit::ApplyProjective(*h, p), b = Through(kSlant, p);
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
    }
    // Three of four on one line, and three points, fix none.
    EXPECT_FALSE(piecewise::kit::FitProjective({{0, 0}, {1, 0}, {2, 0}, {0, 1}}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}}));
    EXPECT_FALSE(piecewise::kit::FitProjective({{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}}));
}

TEST(DefaultPieceFit, ProjectiveOverTenPointsIsTheLeastSquaresOne)
{
    std::vector<Point> from = Sources(10), to;
    for (size_t i = 0; i < from.size(); ++i) {
        Point t = Through(kSlant, from[i]);
        to.push_back({t.x + Wobble(i).x, t.y + Wobble(i).y});
    }
    std::optional<Homography> fitted = piecewise::kit::FitProjective(from, to);
    ASSERT_TRUE(fitted);
    Homography independent = IndependentProjective(kSlant, from, to);
    double ours = SquaredDistances(*fitted, from, to), theirs = SquaredDistances(independent, from, to);
    EXPECT_GT(ours, 0.01); // the wobble cannot be fitted away
    // Both at one minimum, as far as coordinates in the millions let the solve here find it.
    EXPECT_NEAR(ours, theirs, 1e-8 * theirs);
    for (const Point& p : from) {
        Point a = Through(*fitted, p), b = Through(independent, p);
        EXPECT_NEAR(a.x, b.x, 1e-4);
        EXPECT_NEAR(a.y, b.y, 1e-4);
    }
}

class DefaultPieceModels : public pwtest::HostFixture {};

TEST_F(DefaultPieceModels, TwoControlPointsGiveAHelmertPieceZeroAloneWithANote)
{
    std::vector<PointPair> points{{{0, 0}, {100, 200}}, {{10, 0}, {100, 210}}};
    piecewise::kit::FitResult fit = piecewise::kit::Fit(points, piecewise::kit::FitOptions{});
    EXPECT_EQ(fit.model.PieceCount(), 1);
    ASSERT_EQ(fit.notes.size(), 1u);
    EXPECT_EQ(fit.notes[0], "2 control points enclose no triangle: the model is piece 0 alone, a helmert through both");
    std::vector<double> xy{0, 0, 10, 0, 5, 5};
    fit.model.Map(xy);
    const std::vector<double> expected{100, 200, 100, 210, 95, 205}; // a quarter turn
    for (size_t k = 0; k < xy.size(); ++k) {
        EXPECT_NEAR(xy[k], expected[k], 1e-12) << k;
    }
    // An affine asked for is refused: two points do not fix one.
    piecewise::kit::FitOptions affine;
    affine.kind = DefaultKind::Affine;
    EXPECT_THROW(piecewise::kit::Fit(points, affine), piecewise::kit::Error);
}

TEST_F(DefaultPieceModels, ProjectivePieceZeroMapsOutsideTheTriangles)
{
    std::vector<PointPair> points;
    for (const Point& p : Sources(6)) {
        points.push_back({p, Through(kSlant, p)});
    }
    piecewise::kit::FitOptions options;
    options.kind = DefaultKind::Projective;
    options.outside = piecewise::kit::OutsideKind::Default;
    piecewise::kit::FitResult fit = piecewise::kit::Fit(points, options);
    EXPECT_EQ(fit.model.Pieces()[0].kind, "projective");
    EXPECT_LT(fit.rms, 1e-6);
    std::vector<double> xy{-3000, -2000};
    fit.model.Map(xy);
    Point expected = Through(kSlant, {-3000, -2000});
    EXPECT_NEAR(xy[0], expected.x, 1e-5);
    EXPECT_NEAR(xy[1], expected.y, 1e-5);
}

} // namespace
