// Inverses that say what they left out, and mapping that refuses a point without an image.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Inversion.h"
#include "piecewise/kit/StrictMap.h"
#include "support/HostFixture.h"

namespace {

using piecewise::kit::PointPair;

class KitInversion : public pwtest::HostFixture {};

// A square whose centre maps onto its right side: the triangle on that side has an image
// without area.
std::vector<PointPair> SquareWithAFlatTriangle()
{
    return {{{0, 0}, {0, 0}}, {{10, 0}, {10, 0}}, {{0, 10}, {0, 10}}, {{10, 10}, {10, 10}}, {{5, 5}, {10, 5}}};
}

TEST_F(KitInversion, TheInverseSaysWhatItLeftOut)
{
    piecewise::kit::FitResult fit = piecewise::kit::Fit(SquareWithAFlatTriangle());
    ASSERT_EQ(fit.flat.size(), 1u);
    fit.model.SetCrs({"", "EPSG:3067"});
    piecewise::kit::Inversion inverse = piecewise::kit::InverseOf(fit.model, "m.pwm");
    EXPECT_EQ(inverse.leftOut, 1);
    EXPECT_EQ(inverse.note, "1 piece whose image has no area has no inverse and is left out of it");
    EXPECT_EQ(inverse.model.PieceCount(), fit.model.PieceCount() - 1);
    EXPECT_EQ(inverse.model.Crs(), (piecewise::kit::ModelCrs{"EPSG:3067", ""}));
    // The model itself is as it was, and a point comes back through the inverse.
    EXPECT_EQ(fit.model.Crs().output, "EPSG:3067");
    std::vector<double> xy{2, 7};
    fit.model.Map(xy);
    inverse.model.Map(xy);
    EXPECT_NEAR(xy[0], 2, 1e-9);
    EXPECT_NEAR(xy[1], 7, 1e-9);

    piecewise::kit::Inversion none = piecewise::kit::InverseOf(piecewise::kit::Fit(kittest::SquarePoints()).model, "m");
    EXPECT_EQ(none.leftOut, 0);
    EXPECT_EQ(none.note, "");
}

TEST_F(KitInversion, StrictMappingNamesTheFirstPointWithoutAnImage)
{
    piecewise::kit::FitOptions options;
    options.outside = piecewise::kit::OutsideKind::None;
    piecewise::kit::FitResult fit = piecewise::kit::Fit(kittest::SquarePoints(), options);
    std::vector<double> inside{1, 1, 9, 2};
    piecewise::kit::MapStrict(fit.model, inside);
    EXPECT_NEAR(inside[0], 102, 1e-9);
    std::vector<double> outside{1, 1, 50, 50, 60, 60};
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::MapStrict(fit.model, outside); }),
              "point 1 is outside every piece of the model and has no image");
    EXPECT_NEAR(outside[0], 102, 1e-9); // mapped all the same
    EXPECT_TRUE(std::isnan(outside[2]));
    std::vector<double> back{102, 198, 500, 500};
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::MapInverseStrict(fit.model, back); }),
              "point 1 is outside every piece of the model and has no image");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> xy;
        int64_t first;
    } cases[] = {{{}, -1}, {{1, 2}, -1}, {{nan, 2}, 0}, {{1, 2, 3, nan, nan, nan}, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(piecewise::kit::FirstPointWithoutImage(c.xy), c.first) << c.xy.size();
    }
}

} // namespace
