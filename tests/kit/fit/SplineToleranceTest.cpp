// The default tolerance of a spline fit: with the image known, an eighth of the output pixel that a
// warp of the image chooses, and the model within it of the exact spline everywhere on the image;
// without one, 1e-5 of the targets' diagonal as before; a tolerance given wins over both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "fit/SplineModelFit.h"
#include "fit/ThinPlateSpline.h"
#include "piecewise/kit/ArrayWarp.h"
#include "piecewise/kit/Fit.h"
#include "support/HostFixture.h"

namespace {

using piecewise::kit::FitMethod;
using piecewise::kit::FitOptions;
using piecewise::kit::Point;
using piecewise::kit::PointPair;
using piecewise::kit::Size;

class KitSplineTolerance : public pwtest::HostFixture {};

constexpr Size kImage{400, 300};

// Points scattered over the image onto a map of 2.5 units a pixel that bends, with residuals as
// hand-picked points have: a spline that needs many triangles at a fine tolerance.
std::vector<PointPair> ScanPoints()
{
    std::vector<PointPair> points;
    for (int k = 0; k < 60; ++k) {
        const double x = std::fmod(37.0 * k + 11, 380) + 10, y = std::fmod(53.0 * k + 7, 280) + 10;
        const double residual = 1.5 * std::sin(7.0 * k);
        points.push_back({{x, y},
                          {400000 + 2.5 * x + 30 * std::sin(x / 60) + residual,
                           7000000 - 2.5 * y + 25 * std::cos(x / 80) + 12 * std::cos(y / 45) - residual}});
    }
    return points;
}

FitOptions SplineOptions(std::optional<Size> image, std::optional<double> tolerance = std::nullopt)
{
    FitOptions options;
    options.method = FitMethod::ThinPlateSpline;
    options.image = image;
    options.tolerance = tolerance;
    return options;
}

// The pixel of the grid a warp of the image through the model chooses.
double WarpPixel(const piecewise::kit::Model& model)
{
    std::vector<uint8_t> samples(static_cast<size_t>(kImage.columns) * kImage.rows, 100);
    piecewise::kit::ArrayWarpRequest request;
    request.samples = samples.data();
    request.byteCount = samples.size();
    request.dataType = "Byte";
    request.width = kImage.columns;
    request.height = kImage.rows;
    request.bands = 1;
    return piecewise::kit::WarpArray(model.XForm(), request).geoTransform[1];
}

TEST_F(KitSplineTolerance, WithTheImageTheModelStaysWithinAnEighthOfTheWarpsPixelOfTheSpline)
{
    const std::vector<PointPair> points = ScanPoints();
    piecewise::kit::FitResult fit = piecewise::kit::Fit(points, SplineOptions(kImage));
    const double pixel = WarpPixel(fit.model);
    ASSERT_GT(pixel, 2.0);
    // GDAL's grid follows the image's edges, the default their corners: close, not the same.
    EXPECT_NEAR(fit.tolerance, pixel / 8, 0.05 * pixel / 8);
    EXPECT_LE(fit.achieved, fit.tolerance);

    // Every point of the image, off the pixel grid, against the spline itself.
    const std::optional<piecewise::kit::ThinPlateSpline> spline = piecewise::kit::ThinPlateSpline::Fit(points);
    ASSERT_TRUE(spline);
    std::vector<double> xy;
    for (double y = 0.13; y <= kImage.rows; y += 0.71) {
        for (double x = 0.29; x <= kImage.columns; x += 0.73) {
            xy.insert(xy.end(), {x, y});
        }
    }
    const std::vector<double> input = xy;
    fit.model.Map(xy);
    double worst = 0;
    for (size_t k = 0; k < xy.size(); k += 2) {
        const Point exact = spline->Evaluate({input[k], input[k + 1]});
        worst = std::max(worst, std::hypot(xy[k] - exact.x, xy[k + 1] - exact.y));
    }
    EXPECT_LE(worst, pixel / 8);
    EXPECT_GT(worst, pixel / 100); // the tolerance is used, not a finer one
}

TEST_F(KitSplineTolerance, WithoutTheImageOrWithAToleranceTheDefaultIsAsBefore)
{
    const std::vector<PointPair> points = ScanPoints();
    const std::optional<piecewise::kit::ThinPlateSpline> spline = piecewise::kit::ThinPlateSpline::Fit(points);
    ASSERT_TRUE(spline);
    const piecewise::kit::FitResult withImage = piecewise::kit::Fit(points, SplineOptions(kImage));
    const piecewise::kit::FitResult withoutImage = piecewise::kit::Fit(points, SplineOptions(std::nullopt));
    // The points' box, 10% larger, as the extent; the targets and its image's box, 1e-5 of its diagonal.
    piecewise::kit::Box box{points[0].source.x, points[0].source.y, points[0].source.x, points[0].source.y};
    for (const PointPair& p : points) {
        box.minX = std::min(box.minX, p.source.x);
        box.maxX = std::max(box.maxX, p.source.x);
        box.minY = std::min(box.minY, p.source.y);
        box.maxY = std::max(box.maxY, p.source.y);
    }
    const double dx = 0.05 * (box.maxX - box.minX), dy = 0.05 * (box.maxY - box.minY);
    const piecewise::kit::Box grown{box.minX - dx, box.minY - dy, box.maxX + dx, box.maxY + dy};
    EXPECT_EQ(withoutImage.tolerance, piecewise::kit::DefaultSplineTolerance(*spline, points, grown, std::nullopt));
    EXPECT_LT(withoutImage.tolerance, withImage.tolerance / 2);
    // The image's default makes far fewer pieces than the old one would over the same image.
    const piecewise::kit::FitResult finer = piecewise::kit::Fit(points, SplineOptions(kImage, withoutImage.tolerance));
    EXPECT_EQ(finer.tolerance, withoutImage.tolerance);
    EXPECT_LT(2 * withImage.model.PieceCount(), finer.model.PieceCount());
    // A tolerance given wins over the image's.
    const piecewise::kit::FitResult given = piecewise::kit::Fit(points, SplineOptions(kImage, 0.5));
    EXPECT_EQ(given.tolerance, 0.5);
}

} // namespace
