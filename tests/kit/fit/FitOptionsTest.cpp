// The tool's fit and import choices through the kit: the thin-plate spline, what happens
// outside the triangles, and the choices that do not go together.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::DefaultKind;
using piecewise::kit::FitMethod;
using piecewise::kit::FitOptions;
using piecewise::kit::OutsideKind;
using piecewise::kit::PointPair;

class KitFitOptions : public pwtest::HostFixture {};

// The square's points with two corners pulled off its affine, so that no single affine maps
// them and piece 0 differs from every triangle's.
std::vector<PointPair> BentSquare()
{
    std::vector<PointPair> points = kittest::SquarePoints();
    // Only targets move and the sources stay the square's, so points inside or outside the square
    // keep that role in the tests below. The indices rely on the order in which SquarePoints
    // returns its corners.
    points[1].target = {121.5, 201};
    points[3].target = {119, 178.5};
    return points;
}

// The list is flat, so point i sits at xy[2 * i] and xy[2 * i + 1]. Map overwrites it in place;
// taking it by value leaves the caller's list alone and lets a test pass a braced list.
std::vector<double> Mapped(const piecewise::kit::Model& model, std::vector<double> xy)
{
    model.Map(xy);
    return xy;
}

} // namespace

TEST_F(KitFitOptions, ASplineFitKeepsItsControlPointsWithinItsTolerance)
{
    std::vector<PointPair> points = BentSquare();
    FitOptions options;
    options.method = FitMethod::ThinPlateSpline;
    options.tolerance = 0.01;
    piecewise::kit::FitResult fit = piecewise::kit::Fit(points, options);
    EXPECT_EQ(fit.tolerance, 0.01);
    // The bent corners make the spline curved, so flat triangles can only approximate it: the
    // error reached is above 0 yet within the tolerance asked for.
    EXPECT_GT(fit.achieved, 0);
    EXPECT_LE(fit.achieved, fit.tolerance);
    EXPECT_GT(fit.model.PieceCount(), 7); // refined beyond the control points' own triangles
    for (const PointPair& p : points) {
        std::vector<double> xy = Mapped(fit.model, {p.source.x, p.source.y});
        EXPECT_NEAR(xy[0], p.target.x, fit.tolerance);
        EXPECT_NEAR(xy[1], p.target.y, fit.tolerance);
    }
    // A finer tolerance needs more triangles.
    options.tolerance = 0.0001;
    // Only the tolerance changes between the two fits, so the higher piece count comes from the
    // hundredfold finer limit alone.
    EXPECT_GT(piecewise::kit::Fit(points, options).model.PieceCount(), fit.model.PieceCount());
}

TEST_F(KitFitOptions, OutsideNoneLeavesPointsOutsideWithoutAnImage)
{
    std::vector<PointPair> points = BentSquare();
    for (FitMethod method : {FitMethod::Triangles, FitMethod::ThinPlateSpline}) {
        FitOptions options;
        options.method = method;
        options.outside = OutsideKind::None;
        piecewise::kit::FitResult fit = piecewise::kit::Fit(points, options);
        // One call carries a point inside, (5, 5), and one outside, (40, -30). The outer one
        // becomes NaN in both coordinates without an exception and without disturbing its
        // neighbour.
        std::vector<double> xy = Mapped(fit.model, {5, 5, 40, -30});
        // The bound is loose because the same check also runs for the spline, whose triangles
        // follow it only approximately.
        EXPECT_NEAR(xy[0], 110, 0.01);
        EXPECT_NEAR(xy[1], 190, 0.01);
        EXPECT_TRUE(std::isnan(xy[2]) && std::isnan(xy[3]));
    }
}

TEST_F(KitFitOptions, NearestSideCarriesTheAdjacentTrianglesAffineBeyondTheHull)
{
    std::vector<PointPair> points = BentSquare();
    FitOptions options;
    options.outside = OutsideKind::NearestSide;
    piecewise::kit::Model model = piecewise::kit::Fit(points, options).model;
    // (9.5, 4) and (10, 4) lie in the triangle on the right side; (10.5, 4) is just beyond it,
    // so one affine maps all three and the outer image continues the line of the inner two.
    std::vector<double> xy = Mapped(model, {9.5, 4, 10, 4, 10.5, 4});
    // Since (10, 4) is midway between the other two, an affine map keeps it midway: f(10.5) = 2 *
    // f(10) - f(9.5), in x and in y alike.
    EXPECT_NEAR(xy[4], 2 * xy[2] - xy[0], 1e-9);
    EXPECT_NEAR(xy[5], 2 * xy[3] - xy[1], 1e-9);
    // Through piece 0 the same point goes elsewhere.
    std::vector<double> byDefault = Mapped(piecewise::kit::Fit(points).model, {10.5, 4});
    // This difference depends on the bent corners; if one affine fitted all the points, piece 0
    // and the side triangle would send the point to the same place.
    EXPECT_GT(std::hypot(byDefault[0] - xy[4], byDefault[1] - xy[5]), 0.01);
    // At any distance: a hundred sides out the line carries on.
    std::vector<double> far = Mapped(model, {9.5, 4, 1010, 4});
    // The step from 9.5 to 10 is 0.5, and 1010 = 9.5 + 2001 * 0.5, so the image lies 2001 image
    // steps from the first. That factor also multiplies rounding errors, hence a wider bound than
    // for the near point.
    EXPECT_NEAR(far[2], xy[0] + 2001 * (xy[2] - xy[0]), 1e-6);
    EXPECT_NEAR(far[3], xy[1] + 2001 * (xy[3] - xy[1]), 1e-6);
    // So a margin has no use.
    options.margin = 1.0;
    // The margin is a valid number above 0 and the outside choice is still nearest-side, so it is
    // the combination that is refused.
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::Fit(points, options); }),
              "margin has no use with outside nearest-side: every point outside goes through the triangle of the "
              "nearest hull edge, at any distance");
}

TEST_F(KitFitOptions, ChoicesThatDoNotGoTogetherAreRefusedInOneLine)
{
    // Each case holds one conflict or one bad value on top of default options, and the name labels
    // the failing case in the loop's output.
    struct Case {
        const char* name;
        FitOptions options;
        std::string message;
    };
    FitOptions toleranceWithTriangles;
    toleranceWithTriangles.tolerance = 0.1;
    FitOptions extentWithTriangles;
    // The extent itself is well formed, so the refusal comes from the method, which is left at its
    // default.
    extentWithTriangles.extent = piecewise::kit::FitExtent{0, 0, 10, 10};
    FitOptions kindWithNone;
    kindWithNone.kind = DefaultKind::Poly2;
    kindWithNone.outside = OutsideKind::None;
    FitOptions kindWithSpline;
    kindWithSpline.kind = DefaultKind::Affine;
    kindWithSpline.method = FitMethod::ThinPlateSpline;
    FitOptions emptyExtent;
    emptyExtent.method = FitMethod::ThinPlateSpline;
    // Both x limits are 0 while y runs from 0 to 10, which shows that equal limits are refused and
    // not just reversed ones.
    emptyExtent.extent = piecewise::kit::FitExtent{0, 0, 0, 10};
    FitOptions zeroTolerance;
    // The spline method must be set here, or the tolerance would be refused as belonging to
    // another method before its value mattered.
    zeroTolerance.method = FitMethod::ThinPlateSpline;
    zeroTolerance.tolerance = 0.0;
    FitOptions negativeMargin;
    // Nearest-side would refuse a margin of any size, so another outside choice is needed to reach
    // the check of its value.
    negativeMargin.outside = OutsideKind::NearestCentroid;
    negativeMargin.margin = -1.0;
    const std::vector<Case> cases{
        {"tolerance with triangles", toleranceWithTriangles, "tolerance and extent are for method tps"},
        {"extent with triangles", extentWithTriangles, "tolerance and extent are for method tps"},
        {"kind with none", kindWithNone,
         "default has no use with outside none: no point goes through piece 0's transform"},
        {"kind with tps", kindWithSpline,
         "default is for method triangles: with tps piece 0 is the spline's affine part"},
        {"empty extent", emptyExtent, "extent: XMIN must be below XMAX and YMIN below YMAX"},
        {"zero tolerance", zeroTolerance, "tolerance: must be a number above 0"},
        {"negative margin", negativeMargin, "margin: must be a number above 0"},
    };
    // The other tests fit these same points with success, so an error in the loop is due to the
    // options.
    std::vector<PointPair> points = BentSquare();
    for (const Case& c : cases) {
        EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::Fit(points, c.options); }), c.message) << c.name;
    }
}

TEST_F(KitFitOptions, TriangulationImportsTakeTheOutsideChoices)
{
    std::string path = pwtest::SourcePath("tests/fixtures/two-triangles.json");
    // (12, 5) is beyond the square's right side, (50, 50) far beyond its corner.
    piecewise::kit::TriangulationOptions none;
    none.outside = OutsideKind::None;
    std::vector<double> xy = Mapped(piecewise::kit::ImportTriangulationFile(path, none), {10, 10, 12, 5, 50, 50});
    EXPECT_NEAR(xy[0], 110, 1e-9);
    EXPECT_NEAR(xy[1], 1011, 1e-9);
    // Indices 2 to 5 are the coordinates of the two outer points; the near one gets no more
    // leniency than the far one.
    for (size_t i = 2; i < xy.size(); ++i) {
        EXPECT_TRUE(std::isnan(xy[i])) << i;
    }

    piecewise::kit::TriangulationOptions side;
    side.outside = OutsideKind::NearestSide;
    piecewise::kit::Model fromFile = piecewise::kit::ImportTriangulationFile(path, side);
    // A point beyond the side has to be moved by the triangle's affine, not handed back as it
    // came.
    EXPECT_NE(Mapped(fromFile, {12, 5}), (std::vector<double>{12, 5}));
    piecewise::kit::Model asFile =
        piecewise::kit::ImportTriangulationFile(path, piecewise::kit::TriangulationOptions{});
    // With no outside choice given, the file's own applies, and the match shows it is
    // nearest-side. NaN never equals itself, so equality also proves that both points have an
    // image, even at x = 500.
    EXPECT_EQ(Mapped(asFile, {12, 5, 500, 5}), Mapped(fromFile, {12, 5, 500, 5}));
    // The same content passed as text with the same options must give exactly the same coordinates
    // as reading it by path.
    piecewise::kit::Model fromText = piecewise::kit::ImportTriangulationText(pwtest::ReadText(path), "tin", side);
    EXPECT_EQ(Mapped(fromText, {10.5, 5}), Mapped(fromFile, {10.5, 5}));
    // Nearest-side reaches any distance: a margin, given or taken from the file, has no use.
    for (std::optional<OutsideKind> outside :
         {std::optional<OutsideKind>(OutsideKind::NearestSide), std::optional<OutsideKind>()}) {
        piecewise::kit::TriangulationOptions narrow;
        // The empty optional in the second round leaves the choice to the file, so the conflict
        // must be found after the file's setting is taken over, not just among the caller's
        // options.
        narrow.outside = outside;
        narrow.margin = 1.0;
        EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::ImportTriangulationFile(path, narrow); }),
                  "margin has no use with outside nearest-side: every point outside goes through the triangle of "
                  "the nearest hull edge, at any distance");
    }

    piecewise::kit::TriangulationOptions kindWithNone = none;
    kindWithNone.kind = DefaultKind::Affine;
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::ImportTriangulationFile(path, kindWithNone); }),
              "default has no use with outside none: no point goes through piece 0's transform");
    piecewise::kit::TriangulationOptions zeroMargin;
    // The file's nearest-side would rule out any margin, yet the message is about the value: the
    // range is checked ahead of the combination.
    zeroMargin.margin = 0.0;
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::ImportTriangulationFile(path, zeroMargin); }),
              "margin: must be a number above 0");
}
