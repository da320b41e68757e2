// The raster warp engine through the kit: an image through a fitted model, and what it refuses.
#include <gtest/gtest.h>

#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Rectify.h"
#include "support/HostFixture.h"

namespace {

using piecewise::kit::Raster;

// Rectifies a small ramp held in memory through a model fitted to the kit's square points, then
// checks the size, georeferencing, samples and progress that come back. Each test fits its own
// model and hands it to Rectify with a raster and, where needed, options. The refusal cases change
// one thing at a time, so that each error text belongs to one cause. The expected numbers rest on
// a map square with x from 100 to 120 and y from 180 to 200.
class KitRectify : public pwtest::HostFixture {};

// A 10 x 10 grey image whose value is its column's.
Raster ColumnRamp()
{
    Raster image;
    image.width = image.height = 10;
    image.channels = 1;
    image.Allocate();
    for (int32_t row = 0; row < 10; ++row) {
        for (int32_t col = 0; col < 10; ++col) {
            // One byte per pixel, row after row. The largest value is 9 * 20 = 180, so the cast to
            // uint8_t loses nothing.
            image.samples8[static_cast<size_t>(row) * 10 + col] = static_cast<uint8_t>(col * 20);
        }
    }
    return image;
}

TEST_F(KitRectify, AnImageGoesOntoTheMapNorthUp)
{
    piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    piecewise::kit::RectifyOptions options;
    options.threads = 2;
    options.addAlpha = true;
    // They start out unequal, so the comparison after the warp fails if the callback is never
    // called.
    int64_t lastDone = 0, lastTotal = -1;
    options.progress = [&](int64_t done, int64_t total) {
        lastDone = done;
        lastTotal = total;
    };
    piecewise::kit::Rectified result = piecewise::kit::Rectify(ColumnRamp(), model, options);
    EXPECT_EQ(result.image.width, 10);
    EXPECT_EQ(result.image.height, 10);
    // The grey channel and the alpha that addAlpha asks for.
    EXPECT_EQ(result.image.channels, 2);
    EXPECT_EQ(lastDone, lastTotal);
    // Pixels of 2 map units; the first row lies at the map's top (y 200) as the image's does.
    EXPECT_NEAR(result.affine[0], 2, 1e-9);
    // The offsets are those of the first pixel's centre: half of a 2 unit pixel in from x 100 is
    // 101, and half a pixel down from y 200 is 199.
    EXPECT_NEAR(result.affine[2], 101, 1e-9);
    EXPECT_NEAR(result.affine[4], -2, 1e-9);
    EXPECT_NEAR(result.affine[5], 199, 1e-9);
    // The image's columns stay the map's columns: the ramp is still a ramp, and opaque.
    for (int32_t col = 0; col < 10; ++col) {
        EXPECT_NEAR(static_cast<double>(result.image.At(col, 5, 0)), col * 20.0, 1.0) << col;
        EXPECT_EQ(result.image.At(col, 5, 1), 255u) << col;
    }
}

TEST_F(KitRectify, ASizeGivesThatGrid)
{
    piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    piecewise::kit::RectifyOptions options;
    options.columns = 4;
    options.rows = 5;
    piecewise::kit::Rectified result = piecewise::kit::Rectify(ColumnRamp(), model, options);
    EXPECT_EQ(result.image.width, 4);
    EXPECT_EQ(result.image.height, 5);
    // The grid spans the same 20 x 20 map units whatever its size: 20 / 4 columns is 5 across, and
    // 20 / 5 rows is 4 down, negative because rows run south.
    EXPECT_NEAR(result.affine[0], 5, 1e-9);
    EXPECT_NEAR(result.affine[4], -4, 1e-9);
}

TEST_F(KitRectify, RefusesRastersAndSizesThatDoNotHoldTogether)
{
    piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    Raster shortSamples = ColumnRamp();
    // One short of the 10 * 10 * 1 samples that the size and channels ask for.
    shortSamples.samples8.resize(99);
    Raster badDepth = ColumnRamp();
    // The buffer stays as it was, so the depth alone is what does not fit.
    badDepth.bitDepth = 12;
    Raster empty;
    const std::string badImage = "the image's samples do not match its size, channels and depth";
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::Rectify(shortSamples, model); }), badImage);
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::Rectify(badDepth, model); }), badImage);
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::Rectify(empty, model); }), badImage);
    piecewise::kit::RectifyOptions halfSize;
    // The columns keep their default, so only half of the size is given.
    halfSize.rows = 5;
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::Rectify(ColumnRamp(), model, halfSize); }),
              "the output size needs a positive number of columns and of rows");
    std::vector<piecewise::kit::PointPair> flat = kittest::SquarePoints();
    for (piecewise::kit::PointPair& p : flat) {
        p.target = {p.source.x, 0}; // onto a line: no inverse, no area
    }
    // The fit runs inside the lambda, so an error from either Fit or Rectify passes; the text is
    // left open.
    EXPECT_NE(kittest::ErrorOf([&] { piecewise::kit::Rectify(ColumnRamp(), piecewise::kit::Fit(flat).model); }),
              "(no error)");
}

} // namespace
