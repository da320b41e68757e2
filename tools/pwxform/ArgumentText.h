// Option values with structure: "COLSxROWS", "a,b,c".
#ifndef PIECEWISE_KIT_ARGUMENTTEXT_H
#define PIECEWISE_KIT_ARGUMENTTEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "piecewise/kit/Size.h"

namespace piecewise::kit {

// "640x480": both positive. Throws Error naming the option.
Size ParseSize(const std::string& text, const std::string& option);
// Exactly `count` comma-separated numbers. Throws Error naming the option.
std::vector<double> ParseNumberList(const std::string& text, size_t count, const std::string& option);

} // namespace piecewise::kit

#endif
