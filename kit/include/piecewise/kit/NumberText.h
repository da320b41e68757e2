// Numbers in and out: strict parsing of one field, shortest round-trip printing.
#ifndef PIECEWISE_KIT_NUMBERTEXT_H
#define PIECEWISE_KIT_NUMBERTEXT_H

#include <string>
#include <string_view>

#include "piecewise/kit/Api.h"

namespace piecewise::kit {

// True when the whole of text is one number (a leading '+' is accepted), stored in value.
PIECEWISE_KIT_API bool ParseNumber(std::string_view text, double& value);

// The shortest text that reads back as exactly value, without an exponent from 1e-5 to 1e16
// ("nan", "inf" and "-inf" for the others).
PIECEWISE_KIT_API std::string ShortestText(double value);
// Appends the same to out, without a temporary string.
PIECEWISE_KIT_API void AppendShortest(std::string& out, double value);

} // namespace piecewise::kit

#endif
