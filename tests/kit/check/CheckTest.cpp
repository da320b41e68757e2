// Leave-one-out errors of control points: the fast paths against refits, outliers, repeats,
// conflicts and the hull.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "check/SplineLeaveOneOut.h"
#include "check/TriangleLeaveOneOut.h"
#include "fit/ThinPlateSpline.h"
#include "KitCases.h"
#include "piecewise/kit/Check.h"
#include "piecewise/kit/Fit.h"
#include "support/HostFixture.h"

namespace {

using namespace piecewise::kit;

class KitCheck : public pwtest::HostFixture {};

// Scattered sources under a smooth, bent map with some noise, so that leaving a point out moves it.
std::vector<PointPair> RandomPoints(uint32_t seed, size_t count)
{
    // A fixed seed makes a run repeatable, but the standard distributions may give other values
    // with another library. The tests therefore compare with refits and not with stored numbers.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::vector<PointPair> points;
    for (size_t i = 0; i < count; ++i) {
        // The order of the draws is fixed: x before y here, and left to right inside the braces
        // below. Changing that order would change the points a seed gives.
        double x = 1000 * unit(random), y = 800 * unit(random);
        points.push_back({{x, y},
                          {300 + 1.2 * x + 0.1 * y + 2e-4 * x * y + noise(random),
                           200 - 0.2 * x + 0.9 * y + 1e-4 * y * y + noise(random)}});
    }
    return points;
}

// Takes a zero-based index and keeps the others in order, so every point after the one left out
// moves down by one in the result.
std::vector<PointPair> Without(const std::vector<PointPair>& points, size_t left)
{
    std::vector<PointPair> others = points;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(left));
    return others;
}

// The tolerance is 1e-9 for values up to 1 and grows with the value beyond that: at 1500 it is
// 1.5e-6.
void ExpectNearRelative(double fast, double slow, const std::string& what)
{
    // NaN stands for a point that the fit does not map, and the fast path must agree on that.
    // EXPECT_NEAR would fail even when both are NaN.
    if (std::isnan(slow)) {
        EXPECT_TRUE(std::isnan(fast)) << what;
        return;
    }
    EXPECT_NEAR(fast, slow, 1e-9 * std::max(1.0, std::fabs(slow))) << what;
}

struct TriangleCase {
    const char* name;
    FitOptions options;
};

// Varies the rule for points outside the triangles together with the kind of piece 0, since a hull
// point that is left out usually falls under that rule. Options that are not set keep their
// defaults.
std::vector<TriangleCase> TriangleCases()
{
    std::vector<TriangleCase> cases;
    cases.push_back({"skirt (the default)", {}});
    FitOptions pieceZero;
    pieceZero.outside = OutsideKind::Default;
    pieceZero.kind = DefaultKind::Poly2;
    cases.push_back({"piece 0 poly2", pieceZero});
    FitOptions side;
    side.outside = OutsideKind::NearestSide;
    cases.push_back({"nearest-side", side});
    FitOptions centroid;
    centroid.outside = OutsideKind::NearestCentroid;
    cases.push_back({"nearest-centroid", centroid});
    FitOptions none;
    none.outside = OutsideKind::None;
    cases.push_back({"none", none});
    FitOptions identity;
    identity.kind = DefaultKind::Identity;
    cases.push_back({"identity", identity});
    FitOptions helmert;
    helmert.outside = OutsideKind::Default;
    helmert.kind = DefaultKind::Helmert;
    cases.push_back({"piece 0 helmert", helmert});
    FitOptions projective;
    projective.outside = OutsideKind::Default;
    projective.kind = DefaultKind::Projective;
    cases.push_back({"piece 0 projective", projective});
    FitOptions projectiveSkirt;
    projectiveSkirt.kind = DefaultKind::Projective;
    cases.push_back({"skirt to a projective piece 0", projectiveSkirt});
    // A margin so narrow that hull points left out lie beyond the cells, in piece 0.
    FitOptions narrow;
    narrow.outside = OutsideKind::NearestCentroid;
    narrow.kind = DefaultKind::Poly2;
    narrow.margin = 15.0;
    cases.push_back({"nearest-centroid, margin 15, piece 0 poly2", narrow});
    return cases;
}

// Random points with a few far beyond the rest, so that leaving one of those out leaves a
// point far from the others' hull, past their corners as well as beside their sides.
std::vector<PointPair> WithFarPoints(std::vector<PointPair> points)
{
    // The random sources lie within 0 to 1000 by 0 to 800. (2600, 400) and (500, 2100) lie beside
    // a side of that box, and (-900, -700) lies past a corner.
    for (Point far : {Point{2600, 400}, Point{-900, -700}, Point{500, 2100}}) {
        points.push_back({far, {300 + 1.2 * far.x + 0.1 * far.y, 200 - 0.2 * far.x + 0.9 * far.y}});
    }
    return points;
}

// The reference is a slow but direct one: fit the other points anew and map the source of the one
// left out. The fast result must agree for every rule, seed and point.
TEST_F(KitCheck, TrianglesLeaveOneOutEqualsARefitWithoutEachPoint)
{
    for (const TriangleCase& c : TriangleCases()) {
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            // Seed 4 adds the three far points, so that set has 43 points and the others have 40.
            std::vector<PointPair> points = seed == 4 ? WithFarPoints(RandomPoints(seed, 40)) : RandomPoints(seed, 40);
            CheckOptions options;
            options.fit = c.options;
            CheckResult check = Check(points, options);
            ASSERT_EQ(check.rows.size(), points.size());
            int64_t inside = 0;
            for (size_t i = 0; i < points.size(); ++i) {
                FitResult refit = Fit(Without(points, i), c.options);
                std::vector<double> xy{points[i].source.x, points[i].source.y};
                refit.model.Map(xy);
                const CheckRow& row = check.rows[i];
                std::string what =
                    std::string(c.name) + ", seed " + std::to_string(seed) + ", point " + std::to_string(i + 1);
                // leaveOneOut is the mapped position minus the given target, so adding the target
                // gives back the position to compare with the refit.
                ExpectNearRelative(row.pair.target.x + row.leaveOneOut.x, xy[0], what);
                ExpectNearRelative(row.pair.target.y + row.leaveOneOut.y, xy[1], what);
                inside += row.extrapolated ? 0 : 1;
            }
            EXPECT_GT(inside, 20) << c.name; // most points go the fast way, through their star
            EXPECT_TRUE(check.notes.empty()) << c.name;
        }
    }
}

// The hull's points, left out, are mapped from the others' triangulation as their fit's outside
// rule would map them: no refit, whatever the rule, and the refit's answer all the same.
TEST_F(KitCheck, HullPointsLeftOutNeedNoRefit)
{
    for (const TriangleCase& c : TriangleCases()) {
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            std::vector<PointPair> points =
                seed == 4 ? WithFarPoints(RandomPoints(seed, 300)) : RandomPoints(seed, 300);
            // Called directly, not through Check, to read how many points had to be refitted.
            LeaveOneOut fast = TriangleLeaveOneOut(points, c.options);
            EXPECT_EQ(fast.refitted, 0u) << c.name << ", seed " << seed;
            EXPECT_TRUE(fast.failures.empty()) << c.name << ", seed " << seed;
            size_t hull = static_cast<size_t>(std::count(fast.onHull.begin(), fast.onHull.end(), true));
            // Sources that do not all lie on one line have at least three corners on their hull.
            EXPECT_GE(hull, 3u);
            if (seed == 2 || seed == 3) {
                // All four seeds have had their refit count checked by now. Just seeds 1 and 4 go
                // on to the comparison, which covers a set without far points and one with them.
                continue; // the refits below on two of the sets: they are slow
            }
            for (size_t i = 0; i < points.size(); ++i) {
                if (!fast.onHull[i]) {
                    // Points inside are compared with refits in the test before this one, on
                    // smaller sets.
                    continue;
                }
                FitResult refit = Fit(Without(points, i), c.options);
                std::vector<double> xy{points[i].source.x, points[i].source.y};
                refit.model.Map(xy);
                std::string what =
                    std::string(c.name) + ", seed " + std::to_string(seed) + ", hull point " + std::to_string(i + 1);
                ExpectNearRelative(fast.mapped[i].x, xy[0], what);
                ExpectNearRelative(fast.mapped[i].y, xy[1], what);
            }
        }
    }
}

// Points a hair beyond the line of their neighbours on the hull: left out, one lies within the
// thin band of pieces nearest-centroid lays along the others' hull, one just beyond it.
TEST_F(KitCheck, HullPointsAHairBeyondTheOthersNeedNoRefit)
{
    // The random points take indexes 0 to 59, so the six edge points added below are 60 to 65.
    std::vector<PointPair> points = RandomPoints(5, 60);
    // Below the bottom: 300 -50.0005 a hair beyond; right of the rest: 1050.01 400 a little more.
    for (Point edge : {Point{100, -50}, Point{300, -50.0005}, Point{500, -50}, Point{1050, 100}, Point{1050.01, 400},
                       Point{1050, 700}}) {
        points.push_back({edge, {300 + 1.2 * edge.x + 0.1 * edge.y, 200 - 0.2 * edge.x + 0.9 * edge.y + 3}});
    }
    for (OutsideKind kind : {OutsideKind::NearestCentroid, OutsideKind::NearestSide}) {
        FitOptions options;
        options.outside = kind;
        LeaveOneOut fast = TriangleLeaveOneOut(points, options);
        EXPECT_EQ(fast.refitted, 0u) << OutsideKindName(kind);
        // Index 61 is (300, -50.0005), which is 0.0005 beyond the line between its neighbours at y
        // = -50. Index 64 is (1050.01, 400), which is 0.01 beyond the line x = 1050. If either
        // were not on the hull, the test would miss its case.
        ASSERT_TRUE(fast.onHull[61] && fast.onHull[64]);
        for (size_t i = 60; i < points.size(); ++i) {
            FitResult refit = Fit(Without(points, i), options);
            std::vector<double> xy{points[i].source.x, points[i].source.y};
            refit.model.Map(xy);
            std::string what = std::string(OutsideKindName(kind)) + ", point " + std::to_string(i + 1);
            ExpectNearRelative(fast.mapped[i].x, xy[0], what);
            ExpectNearRelative(fast.mapped[i].y, xy[1], what);
        }
    }
}

// Checks the shortcut, which works from all the points at once, against a separate spline fitted
// to the others for each point.
TEST_F(KitCheck, SplineLeaveOneOutEqualsTheSplineOfTheOthers)
{
    for (uint32_t seed : {4u, 5u, 6u}) {
        std::vector<PointPair> points = RandomPoints(seed, 30);
        std::optional<SplineLeaveOneOut> fast = SplineLeaveOneOutOf(points);
        // Both the shortcut and the fit return an optional, so the result is asserted before it is
        // dereferenced.
        ASSERT_TRUE(fast);
        for (size_t i = 0; i < points.size(); ++i) {
            std::optional<ThinPlateSpline> others = ThinPlateSpline::Fit(Without(points, i));
            ASSERT_TRUE(others);
            Point slow = others->Evaluate(points[i].source);
            std::string what = "seed " + std::to_string(seed) + ", point " + std::to_string(i + 1);
            ExpectNearRelative(fast->mapped[i].x, slow.x, what);
            ExpectNearRelative(fast->mapped[i].y, slow.y, what);
        }
        // Piece 0 of a spline fit is the spline's affine part.
        std::array<double, 6> affine = ThinPlateSpline::Fit(points)->AffinePart();
        for (size_t k = 0; k < affine.size(); ++k) {
            // The same tolerance as in ExpectNearRelative: absolute up to 1 and relative above.
            EXPECT_NEAR(fast->affine[k], affine[k], 1e-9 * std::max(1.0, std::fabs(affine[k])));
        }
    }
}

TEST_F(KitCheck, SplineCheckFlagsTheHullAsExtrapolated)
{
    std::vector<PointPair> points = RandomPoints(7, 25);
    CheckOptions options;
    options.fit.method = FitMethod::ThinPlateSpline;
    CheckResult check = Check(points, options);
    EXPECT_EQ(check.method, FitMethod::ThinPlateSpline);
    // With the loop below this means that the hull's points are flagged and no others: each of
    // them is flagged, and the totals agree.
    EXPECT_EQ(check.summary.extrapolated, static_cast<int64_t>(check.hull.size()));
    for (int32_t corner : check.hull) {
        EXPECT_TRUE(check.rows[static_cast<size_t>(corner)].extrapolated);
    }
    EXPECT_FALSE(check.triangles.empty());
    // The noise and the bend in the random points keep both errors above zero.
    EXPECT_GT(check.summary.leaveOneOutRms, 0.0);
    EXPECT_GT(check.summary.defaultRms, 0.0);
}

// A grid under one affine: every error is about 0 until a point is moved.
std::vector<PointPair> Grid()
{
    std::vector<PointPair> points;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            // Odd rows are shifted by 7 in x, and the columns by 0, 3 or 6 in y, so no cell of the
            // grid is a rectangle. A point's index is 6 * row + column.
            double x = 100.0 * column + 7.0 * (row % 2), y = 100.0 * row + 3.0 * (column % 3);
            points.push_back({{x, y}, {5000 + 2 * x, 9000 - 2 * y}});
        }
    }
    return points;
}

// Both points are moved by 40, but just the inner one may count as an outlier. An error at the
// hull is extrapolated, so it says less about the point itself.
TEST_F(KitCheck, AMovedPointIsTheOneOutlierAndAMovedHullPointIsOnlyExtrapolated)
{
    for (FitMethod method : {FitMethod::Triangles, FitMethod::ThinPlateSpline}) {
        std::vector<PointPair> points = Grid();
        // Index 14 is row 2, column 2, with neighbours on all sides.
        points[14].target.x += 40; // inside
        points[0].target.y += 40;  // a corner of the hull
        CheckOptions options;
        options.fit.method = method;
        CheckResult check = Check(points, options);
        EXPECT_EQ(check.summary.outliers, 1);
        EXPECT_TRUE(check.rows[14].outlier);
        EXPECT_FALSE(check.rows[14].extrapolated);
        EXPECT_TRUE(check.rows[0].extrapolated);
        EXPECT_FALSE(check.rows[0].outlier);
        EXPECT_GE(check.summary.leaveOneOutWorst, check.rows[14].leaveOneOutLength);
        // The error need not be the full 40, so the limit is set well below it.
        EXPECT_GT(check.rows[14].leaveOneOutLength, 10.0);
        EXPECT_GT(check.summary.threshold, check.summary.median);
        EXPECT_FALSE(check.rule.empty());
    }
}

TEST_F(KitCheck, RepeatsTakeTheFirstValuesAndConflictsNameBothLines)
{
    std::vector<PointPair> points = Grid();
    points.push_back(points[8]);  // line 37: a repeat of line 9
    points.push_back(points[20]); // line 38: the source of line 21 with another target
    points.back().target.x += 5;
    CheckResult check = Check(points, CheckOptions{});
    ASSERT_EQ(check.rows.size(), points.size());
    EXPECT_EQ(check.rows[36].status, CheckStatus::Repeat);
    // The repeat gets the error of its first occurrence. Leaving out just one of two equal points
    // would leave the other in place and hide the error.
    EXPECT_EQ(check.rows[36].leaveOneOutLength, check.rows[8].leaveOneOutLength);
    EXPECT_EQ(check.rows[37].status, CheckStatus::Conflict);
    EXPECT_EQ(check.rows[20].status, CheckStatus::Conflict);
    // Two targets for one source leave no single value to measure against, so a conflicting row
    // has no error length.
    EXPECT_TRUE(std::isnan(check.rows[20].leaveOneOutLength));
    ASSERT_EQ(check.summary.conflicts.size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this tests the beginning
    // of the message and leaves the rest of its text open.
    EXPECT_EQ(check.summary.conflicts[0].rfind("lines 21 and 38: source ", 0), 0u) << check.summary.conflicts[0];
    EXPECT_EQ(check.summary.outliers, 0);
}

TEST_F(KitCheck, TheHullsShareOfTheImage)
{
    struct Case {
        Size image;
        double share;
    };
    // The square's points cover 0 0 to 10 10.
    for (const Case& c : {Case{{20, 20}, 0.25}, Case{{10, 10}, 1.0}, Case{{5, 20}, 0.5}}) {
        CheckOptions options;
        options.image = c.image;
        CheckResult check = Check(kittest::SquarePoints(), options);
        ASSERT_TRUE(check.summary.hullShare);
        EXPECT_NEAR(*check.summary.hullShare, c.share, 1e-12);
    }
    // Without an image size there is nothing to compare with, so the share stays unset.
    EXPECT_FALSE(Check(kittest::SquarePoints(), CheckOptions{}).summary.hullShare);
    // Two of the six points lie inside the square, which leaves its four corners.
    EXPECT_EQ(Check(kittest::SquarePoints(), CheckOptions{}).hull.size(), 4u);
}

TEST_F(KitCheck, TheDefaultPiecesResiduals)
{
    std::vector<PointPair> points = kittest::SquarePoints();
    points[4].target = {111, 191};
    CheckResult check = Check(points, CheckOptions{});
    FitResult fit = Fit(points);
    EXPECT_NEAR(check.summary.defaultRms, fit.rms, 1e-9);
    EXPECT_NEAR(check.summary.defaultWorst, fit.worst, 1e-9);
    EXPECT_EQ(check.summary.defaultWorstLine, 5);
    CheckOptions identity;
    identity.fit.kind = DefaultKind::Identity;
    CheckResult held = Check(points, identity);
    // Identity leaves (0, 0) where it is while the target is (100, 200). A residual is mapped
    // minus given, hence -100 and -200.
    EXPECT_DOUBLE_EQ(held.rows[0].defaultResidual.x, -100);
    EXPECT_DOUBLE_EQ(held.rows[0].defaultResidual.y, -200);
    CheckOptions none;
    none.fit.outside = OutsideKind::None;
    // With nothing outside the triangles there is no default mapping to measure, and the length is
    // NaN.
    EXPECT_TRUE(std::isnan(Check(points, none).rows[0].defaultLength));
}

TEST_F(KitCheck, Refusals)
{
    struct Case {
        std::vector<PointPair> points;
        FitMethod method;
        // Left empty, the fit chooses the kind of piece 0 itself, which differs from asking for
        // affine: with the spline an explicit kind is refused.
        std::optional<DefaultKind> kind;
        std::string error;
    };
    // The last target is off the line on purpose: the refusal depends on the sources, which are
    // collinear here.
    std::vector<PointPair> line{{{0, 0}, {0, 0}}, {{1, 1}, {1, 1}}, {{2, 2}, {2, 2}}, {{3, 3}, {3, 4}}};
    // The last case follows from the count of terms: a cubic has 10 coefficients per axis, and 6
    // points cannot determine them.
    std::vector<Case> cases{
        {{{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}},
         FitMethod::Triangles,
         std::nullopt,
         "control points: 2 distinct control points; a check needs at least 3"},
        {line, FitMethod::Triangles, std::nullopt,
         "control points: all source points lie on one line; they enclose no triangle"},
        {kittest::SquarePoints(), FitMethod::ThinPlateSpline, DefaultKind::Affine,
         "default is for method triangles: with tps piece 0 is the spline's affine part"},
        {kittest::SquarePoints(), FitMethod::Triangles, DefaultKind::Poly3,
         "control points: 6 control points do not determine a poly3 piece 0"},
    };
    for (const Case& c : cases) {
        CheckOptions options;
        options.fit.method = c.method;
        options.fit.kind = c.kind;
        // The whole text is compared, and a check that throws nothing gives "(no error)" and fails
        // too. An exception of another type is not caught by ErrorOf.
        EXPECT_EQ(kittest::ErrorOf([&] { Check(c.points, options); }), c.error);
    }
}

} // namespace
