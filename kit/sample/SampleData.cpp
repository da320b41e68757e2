/*
 * Computes a test picture pixel by pixel from its coordinates, and writes control points as text
 * by sending pixel positions through the SampleBend formula. Nothing is random, so the same
 * arguments give the same picture and points.
 */
#include "sample/SampleData.h"

#include <cmath>
#include <numbers>

#include "piecewise/kit/NumberText.h"

namespace piecewise::kit {

SampleImage MakeSampleImage(int32_t width, int32_t height)
{
    static const uint8_t palette[8][3] = {{230, 80, 70},   {245, 190, 60},  {90, 180, 90}, {70, 150, 220},
                                          {160, 100, 200}, {240, 240, 235}, {60, 60, 70},  {120, 200, 200}};
    SampleImage image;
    image.width = width;
    image.height = height;
    image.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    double cx = width / 2.0, cy = height / 2.0, radius = std::min(width, height) * 0.3;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            // Squares are 64 pixels wide, and each row of squares starts 3 colours further on, so
            // squares that share an edge differ. Column 130, row 70 gives 2 + 3 * 1 = 5.
            const uint8_t* colour = palette[((col / 64) + 3 * (row / 64)) % 8];
            uint8_t rgb[3] = {colour[0], colour[1], colour[2]};
            // Measured from the pixel's centre, hence the 0.5.
            double d = std::hypot(col + 0.5 - cx, row + 0.5 - cy);
            bool line = col % 32 == 0 || row % 32 == 0;
            bool ring = std::fabs(d - radius) < 3.0;
            if (line || ring) {
                // Where a line crosses the ring, the ring's white wins.
                rgb[0] = rgb[1] = rgb[2] = ring ? 255 : 20;
            }
            uint8_t* out = image.rgb.data() + (static_cast<size_t>(row) * width + col) * 3;
            out[0] = rgb[0];
            out[1] = rgb[1];
            out[2] = rgb[2];
        }
    }
    return image;
}

Point SampleBend(Point p, int32_t width, int32_t height)
{
    const double pi = std::numbers::pi;
    // As fractions of the image, 0 and 1 are its edges. There the sines vanish, so the edges stay
    // straight; at the centre the x sag is its full 18 metres and the y sag is 0.
    double u = p.x / width, v = p.y / height;
    // Two metres a pixel, rotated a little, with a smooth sag in the middle like a warped scan.
    double x = 2.0 * p.x + 0.08 * p.y + 18.0 * std::sin(pi * v) * std::sin(pi * u);
    double y = -2.0 * p.y + 0.05 * p.x - 24.0 * std::sin(pi * u) * std::sin(2 * pi * v);
    return {500000.0 + x, 6700000.0 + y};
}

std::string MakeSampleControlPoints(int32_t width, int32_t height, int32_t spacing)
{
    std::string text = "# Control points of the sample image: pixel x y (y down), map X Y (metres, north up).\n"
                       "x y X Y\n";
    auto add = [&](double x, double y) {
        Point target = SampleBend({x, y}, width, height);
        // Map positions rounded to centimetres, as a surveyed point list would give them.
        target.x = std::round(target.x * 100) / 100;
        target.y = std::round(target.y * 100) / 100;
        text += ShortestText(x) + " " + ShortestText(y) + " " + ShortestText(target.x) + " " + ShortestText(target.y) +
                "\n";
    };
    // The spacing must be above 0 or the loops would not advance. The far edge gets points only
    // when the size is a multiple of it: width 512 with spacing 128 gives x = 0, 128, 256, 384,
    // 512.
    for (int32_t y = 0; y <= height; y += spacing) {
        for (int32_t x = 0; x <= width; x += spacing) {
            add(x, y);
        }
    }
    // Fractions of the size, rounded to whole pixels: 0.31 of 512 is 158.72, so 159.
    const double inner[][2] = {{0.31, 0.42}, {0.66, 0.37}, {0.48, 0.71}, {0.18, 0.83}, {0.85, 0.62}};
    for (const auto& q : inner) {
        add(std::round(q[0] * width), std::round(q[1] * height));
    }
    return text;
}

} // namespace piecewise::kit
