// Text results that go to a file (written atomically) or to stdout.
#ifndef PWXFORM_OUTPUTTARGET_H
#define PWXFORM_OUTPUTTARGET_H

#include <string>
#include <string_view>

namespace pwx {

// An empty path or "-" means stdout.
void WriteOutput(const std::string& path, std::string_view text);

} // namespace pwx

#endif
