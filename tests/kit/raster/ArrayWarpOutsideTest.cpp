// What a warp gives beyond a triangle model's hull: the kit's rule for points no piece takes,
// as its Model::MapInverse maps them, and the class's images untouched where piece 0 has a value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "piecewise/kit/ArrayWarp.h"
#include "piecewise/kit/Fit.h"
#include "support/HostFixture.h"

namespace {

using piecewise::kit::ArrayWarpRequest;
using piecewise::kit::ArrayWarpResult;
using piecewise::kit::OutsideKind;
using piecewise::kit::PointPair;

class KitWarpOutside : public pwtest::HostFixture {};

constexpr int32_t kWidth = 40, kHeight = 30;

// Control points on the middle of a 40 x 30 image only, bent onto the map: much of the image
// lies beyond the hull.
std::vector<PointPair> MiddlePoints()
{
    std::vector<PointPair> points;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const double x = 12 + 8 * i + (i == 1 && j == 1 ? 1.3 : 0.0), y = 9 + 6 * j;
            points.push_back({{x, y}, {1000 + 2 * x + 0.01 * x * y, 5000 - 2 * y + 0.005 * x * x}});
        }
    }
    return points;
}

piecewise::kit::Model ModelWith(OutsideKind outside)
{
    piecewise::kit::FitOptions options;
    options.outside = outside;
    return piecewise::kit::Fit(MiddlePoints(), options).model;
}

// Two bands, each pixel's column + 1 and row + 1: a sample names the source pixel it came from.
std::vector<double> PixelNames()
{
    std::vector<double> samples;
    for (int32_t row = 0; row < kHeight; ++row) {
        for (int32_t col = 0; col < kWidth; ++col) {
            samples.push_back(col + 1);
            samples.push_back(row + 1);
        }
    }
    return samples;
}

// Nearest neighbour, exact positions, on a grid over the whole image's map extent (the corners'
// images under the nearest side, a little beyond the hull's otherwise).
ArrayWarpRequest SampleRequest(const std::vector<double>& samples)
{
    ArrayWarpRequest request;
    request.samples = samples.data();
    request.byteCount = samples.size() * sizeof(double);
    request.dataType = "Float64";
    request.width = kWidth;
    request.height = kHeight;
    request.bands = 2;
    return request;
}

ArrayWarpResult Warp(const piecewise::kit::Model& model, const std::vector<double>& samples)
{
    ArrayWarpRequest request = SampleRequest(samples);
    request.resampling = "near";
    request.errorThreshold = 0;
    request.destinationNodata = std::string("0"); // a move: GCC 12 misreads the copy of a short literal here
    request.extent = std::array<double, 4>{1000, 4930, 1100, 5010};
    request.size = piecewise::kit::Size{113, 97};
    request.threads = 2;
    return piecewise::kit::WarpArray(model.XForm(), request);
}

double Sample(const ArrayWarpResult& result, int32_t col, int32_t row, int32_t band)
{
    double value = 0;
    const size_t at = ((static_cast<size_t>(row) * result.width + col) * result.bands + band) * sizeof(double);
    std::memcpy(&value, result.samples.data() + at, sizeof value);
    return value;
}

// The source pixel of each output pixel's centre by the model's inverse, or (-1, -1) where that
// position is outside the image or so near a pixel's edge that the kernel's rounding may choose
// either side.
std::vector<std::array<int32_t, 2>> ExpectedPixels(const piecewise::kit::Model& model, const ArrayWarpResult& result)
{
    const std::array<double, 6>& g = result.geoTransform;
    std::vector<double> centres;
    for (int32_t row = 0; row < result.height; ++row) {
        for (int32_t col = 0; col < result.width; ++col) {
            centres.push_back(g[0] + g[1] * (col + 0.5) + g[2] * (row + 0.5));
            centres.push_back(g[3] + g[4] * (col + 0.5) + g[5] * (row + 0.5));
        }
    }
    model.MapInverse(centres);
    std::vector<std::array<int32_t, 2>> expected;
    for (size_t k = 0; k < centres.size(); k += 2) {
        const double x = centres[k], y = centres[k + 1];
        const bool clear = std::isfinite(x) && std::isfinite(y) && std::fabs(x - std::round(x)) > 1e-6 &&
                           std::fabs(y - std::round(y)) > 1e-6 && x > 0 && y > 0 && x < kWidth && y < kHeight;
        expected.push_back(
            clear ? std::array<int32_t, 2>{static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))}
                  : std::array<int32_t, 2>{-1, -1});
    }
    return expected;
}

bool InsideHull(const std::array<int32_t, 2>& pixel)
{
    return pixel[0] >= 12 && pixel[0] < 28 && pixel[1] >= 9 && pixel[1] < 21;
}

TEST_F(KitWarpOutside, EveryOutsideWarpsAsTheModelMapsPixelCentres)
{
    const std::vector<double> samples = PixelNames();
    struct Case {
        OutsideKind outside;
        const char* label;
        bool valuesBeyondHull;
    };
    const Case cases[] = {{OutsideKind::NearestSide, "nearest side", true},
                          {OutsideKind::None, "none", false},
                          {OutsideKind::Skirt, "skirt", true},
                          {OutsideKind::Default, "default", true}};
    for (const Case& c : cases) {
        const piecewise::kit::Model model = ModelWith(c.outside);
        const ArrayWarpResult result = Warp(model, samples);
        ASSERT_EQ(result.bands, 2) << c.label;
        const std::vector<std::array<int32_t, 2>> expected = ExpectedPixels(model, result);
        int32_t beyond = 0, inside = 0, mismatches = 0;
        for (int32_t row = 0; row < result.height; ++row) {
            for (int32_t col = 0; col < result.width; ++col) {
                const std::array<int32_t, 2>& pixel = expected[static_cast<size_t>(row) * result.width + col];
                if (pixel[0] < 0) {
                    continue;
                }
                (InsideHull(pixel) ? inside : beyond) += 1;
                const double named[2] = {Sample(result, col, row, 0), Sample(result, col, row, 1)};
                if (named[0] != pixel[0] + 1 || named[1] != pixel[1] + 1) {
                    if (++mismatches <= 4) { // the first few, each named
                        ADD_FAILURE() << c.label << ": output pixel " << col << " " << row << " has source "
                                      << named[0] - 1 << " " << named[1] - 1 << ", the model maps it to " << pixel[0]
                                      << " " << pixel[1];
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << c.label;
        EXPECT_GT(inside, 1000) << c.label;
        if (c.valuesBeyondHull) {
            EXPECT_GT(beyond, 2000) << c.label;
        } else {
            EXPECT_EQ(beyond, 0) << c.label;
        }
    }
}

} // namespace
