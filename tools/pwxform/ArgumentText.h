// Option values with structure: "COLSxROWS", "a,b,c".
#ifndef PWXFORM_ARGUMENTTEXT_H
#define PWXFORM_ARGUMENTTEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "piecewise/kit/Size.h"

namespace pwx {

using piecewise::kit::Size;

// "640x480": both positive. Throws Error naming the option.
Size ParseSize(const std::string& text, const std::string& option);
// A raster that exists (its width and height, through GDAL), else "COLSxROWS" as ParseSize.
Size ParseImageSize(const std::string& text, const std::string& option);
// Exactly `count` comma-separated numbers. Throws Error naming the option.
std::vector<double> ParseNumberList(const std::string& text, size_t count, const std::string& option);

} // namespace pwx

#endif
