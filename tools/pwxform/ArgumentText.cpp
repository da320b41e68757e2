/*
 * Turns option text into sizes and number lists, and throws an Error quoting the option and its
 * text when the form is wrong. Sizes go through a strict whole-number parser; an image size may
 * instead come from a raster on disk. Number lists are collected first and counted last, so one
 * check covers bad items and wrong counts.
 */
#include "ArgumentText.h"

#include <charconv>
#include <cmath>

#include <sys/stat.h>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/NumberText.h"

namespace pwx {

using piecewise::kit::Error;
using piecewise::kit::ParseNumber;

namespace {
bool ParsePositive(std::string_view text, int32_t& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // ptr == end demands that all the text was used: "640px" stops at the p and fails.
    return !text.empty() && ec == std::errc() && ptr == end && value > 0;
}
} // namespace

Size ParseSize(const std::string& text, const std::string& option)
{
    size_t x = text.find_first_of("xX");
    Size size;
    // The npos test must come first, as x + 1 would wrap to 0. "640x480x2" splits at the first x
    // and fails on "480x2".
    if (x == std::string::npos || !ParsePositive(std::string_view(text).substr(0, x), size.columns) ||
        !ParsePositive(std::string_view(text).substr(x + 1), size.rows)) {
        throw Error(option + " \"" + text + "\": expected COLSxROWS with two positive whole numbers");
    }
    return size;
}

Size ParseImageSize(const std::string& text, const std::string& option)
{
    struct stat info {};
    // An existing path wins, even one named like a size.
    if (stat(text.c_str(), &info) == 0) {
        return piecewise::kit::RasterSize(text);
    }
    return ParseSize(text, option);
}

std::vector<double> ParseNumberList(const std::string& text, size_t count, const std::string& option)
{
    std::vector<double> values;
    std::string_view rest(text);
    while (true) {
        size_t comma = rest.find(',');
        double value = 0.0;
        if (!ParseNumber(rest.substr(0, comma), value) || !std::isfinite(value)) {
            // Clearing makes the count check below fail whenever count is above zero.
            values.clear();
            break;
        }
        values.push_back(value);
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (values.size() != count) {
        throw Error(option + " \"" + text + "\": expected " + std::to_string(count) + " comma-separated numbers");
    }
    return values;
}

} // namespace pwx
