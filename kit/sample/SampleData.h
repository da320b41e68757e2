// The bundled sample: a synthetic test image and control points that bend it onto a map grid.
// data/sample.png and data/sample.gcps are made from these by the sample generator.
#ifndef PIECEWISE_KIT_SAMPLEDATA_H
#define PIECEWISE_KIT_SAMPLEDATA_H

#include <cstdint>
#include <string>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

struct SampleImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom, each pixel's red, green and blue together
};

// A width x height RGB image of flat-coloured squares, grid lines every 32 pixels and a ring,
// so that bends and seams show.
SampleImage MakeSampleImage(int32_t width, int32_t height);

// Where the sample's bend sends an image point (x right, y down) on the map (metres, north up).
Point SampleBend(Point image, int32_t width, int32_t height);

// Control points over a width x height image: a grid every `spacing` pixels plus a few inside.
std::string MakeSampleControlPoints(int32_t width, int32_t height, int32_t spacing);

} // namespace piecewise::kit

#endif
