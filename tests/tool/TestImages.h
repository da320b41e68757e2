// Images for the tool's tests, written and read back through GDAL: 8 or 16 bit samples, 1 to 4
// channels interleaved (grey, grey+alpha, RGB, RGBA), rows top to bottom.
#ifndef PWTEST_TESTIMAGES_H
#define PWTEST_TESTIMAGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tooltest {

struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t bitDepth = 8;            // 8 or 16
    std::vector<uint8_t> samples8;   // when bitDepth is 8
    std::vector<uint16_t> samples16; // when bitDepth is 16

    size_t SampleCount() const
    {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
    }
    // Zeroed samples for the current size, channels and depth.
    void Allocate();
    // Sample c of pixel (col, row).
    uint32_t At(int32_t col, int32_t row, int32_t c) const;
};

// As a PNG, the last channel of 2 or 4 as alpha. Fails the test when GDAL refuses.
void WritePng(const Raster& raster, const std::string& path);

// Any raster GDAL reads with 1 to 4 bands of 8 or 16 bits. Fails the test when it cannot.
Raster ReadPng(const std::string& path);

} // namespace tooltest

#endif
