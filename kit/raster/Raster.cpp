/*
 * Allocates and reads a Raster's interleaved samples, kept in samples16 at bit depth 16 and in
 * samples8 otherwise.
 */
#include "piecewise/kit/Raster.h"

namespace piecewise::kit {

void Raster::Allocate()
{
    samples8.clear();
    samples16.clear();
    if (bitDepth == 16) {
        samples16.assign(SampleCount(), 0);
    } else {
        samples8.assign(SampleCount(), 0);
    }
}

uint32_t Raster::At(int32_t col, int32_t row, int32_t c) const
{
    // Nothing is range-checked. In an RGB image 10 wide, column 2, row 1, channel 1 is (10 + 2) *
    // 3 + 1 = 37.
    size_t k = (static_cast<size_t>(row) * width + col) * channels + c;
    return bitDepth == 16 ? samples16[k] : samples8[k];
}

} // namespace piecewise::kit
