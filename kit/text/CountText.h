// A count with its noun in the number the count takes: "1 piece", "0 pieces", "2 pieces".
#ifndef PIECEWISE_KIT_COUNTTEXT_H
#define PIECEWISE_KIT_COUNTTEXT_H

#include <cstdint>
#include <string>

namespace piecewise::kit {

inline std::string Counted(int64_t count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

} // namespace piecewise::kit

#endif
