// Fitting through the kit from control points held in memory.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "support/HostFixture.h"

namespace {

using piecewise::kit::DefaultKind;
using piecewise::kit::PointPair;

class KitFit : public pwtest::HostFixture {};

TEST_F(KitFit, TrianglesBecomePiecesAndTheDefaultPieceFitsEveryPoint)
{
    std::vector<PointPair> points = kittest::SquarePoints();
    piecewise::kit::FitResult fit = piecewise::kit::Fit(points);
    EXPECT_EQ(fit.points.size(), points.size());
    // The skirt's pieces after the triangles.
    EXPECT_GT(fit.outsidePieces, 0);
    EXPECT_EQ(fit.model.PieceCount(), static_cast<int32_t>(fit.triangles.size()) + 1 + fit.outsidePieces);
    EXPECT_GE(fit.triangles.size(), 4u);
    EXPECT_TRUE(fit.degenerate.empty());
    EXPECT_TRUE(fit.folded.empty());
    EXPECT_LT(fit.rms, 1e-9); // the square's points are one affine apart
    EXPECT_LT(fit.worst, 1e-9);
    EXPECT_TRUE(fit.notes.empty());
    // A point outside every triangle goes through the skirt, the same affine.
    std::vector<double> outside{20, 20};
    fit.model.Map(outside);
    EXPECT_NEAR(outside[0], 140, 1e-9);
    EXPECT_NEAR(outside[1], 160, 1e-9);
}

TEST_F(KitFit, RepeatedPairsAreDroppedAndNoted)
{
    std::vector<PointPair> points = kittest::SquarePoints();
    points.push_back(points[1]);
    points.push_back(points[1]);
    piecewise::kit::FitResult fit = piecewise::kit::Fit(points);
    EXPECT_EQ(fit.points.size(), points.size() - 2);
    EXPECT_EQ(fit.notes, (std::vector<std::string>{"2 repeated control points skipped"}));
}

TEST_F(KitFit, ResidualsNameTheWorstPoint)
{
    std::vector<PointPair> points = kittest::SquarePoints();
    points[4].target = {111, 191}; // the centre off the square's affine
    piecewise::kit::FitResult fit = piecewise::kit::Fit(points, DefaultKind::Affine);
    EXPECT_GT(fit.rms, 0);
    EXPECT_GT(fit.worst, fit.rms);
    EXPECT_EQ(fit.worstIndex, 4);
    std::vector<double> centre{5, 5};
    fit.model.Map(centre); // inside the triangles the control points map exactly
    EXPECT_NEAR(centre[0], 111, 1e-9);
    EXPECT_NEAR(centre[1], 191, 1e-9);
}

TEST_F(KitFit, PointsThatDoNotMakeAFitAreRefusedInOneLine)
{
    std::vector<PointPair> square = kittest::SquarePoints();
    std::vector<PointPair> repeatedSource = square;
    repeatedSource.push_back({square[2].source, {0, 0}});
    struct Case {
        const char* what;
        std::vector<PointPair> points;
        DefaultKind kind;
        std::string error;
    } cases[] = {
        {"none", {}, DefaultKind::Affine, "control points: 0 control points; a fit needs at least 2"},
        {"two",
         {square[0], square[1]},
         DefaultKind::Affine,
         "control points: an affine default piece needs at least 3 points, got 2"},
        {"on a line",
         {{{0, 0}, {1, 1}}, {{1, 1}, {2, 2}}, {{2, 2}, {3, 3}}},
         DefaultKind::Affine,
         "control points: all source points lie on one line; they enclose no triangle"},
        {"a source twice", repeatedSource, DefaultKind::Affine,
         "control points line 7: source point 0 10 repeats line 3 with a different target"},
        {"too few for poly3", square, DefaultKind::Poly3, "control points: "},
    };
    for (const Case& c : cases) {
        std::string error = kittest::ErrorOf([&] { piecewise::kit::Fit(c.points, c.kind); });
        if (c.error.back() == ' ') {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        } else {
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
}

// A coordinate that is not a number gets the message of a file line that does not hold four
// numbers, whichever method, and wherever it sits; it once passed for a repeat or an overflow.
TEST_F(KitFit, ANonFiniteCoordinateIsNamedAsTheReaderNamesIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        size_t point;
        PointPair pair;
        std::string got;
    } cases[] = {
        {3, {{nan, 5}, {5, 5}}, "nan 5 5 5"},
        {3, {{5, nan}, {5, 5}}, "5 nan 5 5"},
        {5, {{4, 5}, {nan, 5}}, "4 5 nan 5"},
        {0, {{1, 2}, {3, -inf}}, "1 2 3 -inf"},
    };
    for (const Case& c : cases) {
        std::vector<PointPair> points = kittest::SquarePoints();
        points[c.point] = c.pair;
        points.push_back(c.pair); // twice: a NaN never equals itself
        const std::string expected = "control points line " + std::to_string(c.point + 1) +
                                     ": expected \"x y X Y\" with four numbers, got \"" + c.got + "\"";
        EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::Fit(points); }), expected) << c.got;
        piecewise::kit::FitOptions spline;
        spline.method = piecewise::kit::FitMethod::ThinPlateSpline;
        EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::Fit(points, spline); }), expected) << c.got;
    }
}

} // namespace
