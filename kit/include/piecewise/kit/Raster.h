// An image in memory: 8 or 16 bit samples, 1 to 4 channels interleaved, rows top to bottom.
#ifndef PIECEWISE_KIT_RASTER_H
#define PIECEWISE_KIT_RASTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "piecewise/kit/Api.h"

namespace piecewise::kit {

struct PIECEWISE_KIT_API Raster {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;            // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int32_t bitDepth = 8;            // 8 or 16
    std::vector<uint8_t> samples8;   // when bitDepth is 8
    std::vector<uint16_t> samples16; // when bitDepth is 16, in host order

    bool HasAlpha() const { return channels == 2 || channels == 4; }
    size_t SampleCount() const { return static_cast<size_t>(width) * height * channels; }
    // Allocates zeroed samples for the current size, channels and depth.
    void Allocate();
    // Sample c of pixel (col, row) as a number 0..255 or 0..65535.
    uint32_t At(int32_t col, int32_t row, int32_t c) const;
};

} // namespace piecewise::kit

#endif
