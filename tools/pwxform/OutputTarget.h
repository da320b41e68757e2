// Text results that go to a file (written atomically) or to stdout.
#ifndef PIECEWISE_KIT_OUTPUTTARGET_H
#define PIECEWISE_KIT_OUTPUTTARGET_H

#include <string>
#include <string_view>

namespace piecewise::kit {

// An empty path or "-" means stdout.
void WriteOutput(const std::string& path, std::string_view text);

} // namespace piecewise::kit

#endif
