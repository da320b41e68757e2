#include "text/NumberText.h"

#include <charconv>
#include <cmath>

namespace piecewise::kit {

bool ParseNumber(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

void AppendShortest(std::string& out, double value) {
    // Plain decimals for the sizes coordinates have (500000, not 5e+05); exponents beyond them.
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

std::string ShortestText(double value) {
    std::string out;
    AppendShortest(out, value);
    return out;
}

} // namespace piecewise::kit
