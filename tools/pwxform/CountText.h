// A count with its noun in the number the count takes: "1 piece", "0 pieces", "2 pieces".
#ifndef PWXFORM_COUNTTEXT_H
#define PWXFORM_COUNTTEXT_H

#include <cstdint>
#include <string>

namespace pwx {

inline std::string Counted(int64_t count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

} // namespace pwx

#endif
