#include "piecewise/kit/NumberText.h"

#include <charconv>
#include <cmath>

namespace piecewise::kit {

namespace {

// For a decimal number that from_chars found out of range: whether it is below the smallest
// double (it rounds to zero) rather than beyond the largest. Only the order of magnitude counts,
// and anything out of range is either below 1e-323 or above 1e308.
bool BelowSmallestDouble(std::string_view text)
{
    size_t i = text.empty() || text.front() != '-' ? 0 : 1;
    int64_t magnitude = 0; // the power of ten just above the digits read so far
    bool significant = false;
    bool afterPoint = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            afterPoint = true;
        } else if (text[i] != '0' || significant) {
            significant = true;
            magnitude += afterPoint ? 0 : 1;
        } else if (afterPoint) {
            --magnitude;
        }
    }
    int64_t exponent = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            negative = text[i] == '-';
            ++i;
        }
        // Saturates far beyond any length a field can have, so the sum below stays exact in sign.
        for (; i < text.size() && exponent < (int64_t{1} << 50); ++i) {
            exponent = 10 * exponent + (text[i] - '0');
        }
    }
    return magnitude + (negative ? -exponent : exponent) < 0;
}

} // namespace

bool ParseNumber(std::string_view text, double& value)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec == std::errc::result_out_of_range && ptr == end && BelowSmallestDouble(text)) {
        // Underflow: the nearest double is zero, with the number's sign. Overflow stays refused.
        value = text.front() == '-' ? -0.0 : 0.0;
        return true;
    }
    return ec == std::errc() && ptr == end;
}

void AppendShortest(std::string& out, double value)
{
    // Plain decimals for the sizes coordinates have (500000, not 5e+05); exponents beyond them.
    if (std::isnan(value)) {
        out += "nan"; // without the sign bit that to_chars would print as "-nan"
        return;
    }
    char buffer[64];
    double magnitude = std::fabs(value);
    bool plain = magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16);
    auto [ptr, ec] = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                           : std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) {
        out += "nan";
        return;
    }
    out.append(buffer, ptr);
}

std::string ShortestText(double value)
{
    std::string out;
    AppendShortest(out, value);
    return out;
}

} // namespace piecewise::kit
