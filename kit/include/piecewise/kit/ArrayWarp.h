// Warping samples in memory through a model, on the same GDAL warper as a file warp: GDAL's
// in-memory datasets over the caller's samples and over the result. The result is, bit for bit,
// what WarpWithGdal writes for the same samples in a file with the same options.
#ifndef PIECEWISE_KIT_ARRAYWARP_H
#define PIECEWISE_KIT_ARRAYWARP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/WarpOptions.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// Samples in rows top to bottom, each pixel's bands together ((rows, columns, bands) in C order),
// in host byte order. Pixel (col, row) of the image covers the model's input plane from (col, row)
// to (col + 1, row + 1), as a file's pixels do.
struct ArrayWarpRequest : WarpOptions {
    const void* samples = nullptr; // borrowed, read during the call only
    size_t byteCount = 0;          // what samples holds: width * height * bands * the type's size
    std::string dataType;          // a GDAL data type name: Byte, Int8, UInt16, Int16, ..., Float64, CFloat32
    int32_t width = 0;
    int32_t height = 0;
    int32_t bands = 0;
    bool lastBandIsAlpha = false; // the last band is an alpha band, as a file's can be
};

struct ArrayWarpResult {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bands = 0;
    std::string dataType;
    std::array<double, 6> geoTransform{}; // GDAL's: the top-left corner of pixel (0, 0) at (gt0, gt3)
    std::string crsWkt;                   // empty when the output has no CRS
    std::vector<uint8_t> samples;         // laid out as the request's, in dataType
};

// Throws WarpOptionError for an option that cannot be used, and Error for a request whose samples
// do not match its shape, a model that cannot be inverted or maps the image to no area, and an
// output the memory cannot take.
PIECEWISE_KIT_API ArrayWarpResult WarpArray(const PiecewiseXForm& forward, const ArrayWarpRequest& request);

} // namespace piecewise::kit

#endif
