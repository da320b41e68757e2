#include "piecewise/kit/Error.h"

#include <utility>

namespace piecewise::kit {

Error::Error(const std::string& message, std::string hostReports)
    : std::runtime_error(message)
    , reportChain(std::move(hostReports))
{}

// Out of line, so that the type's identity lives in the library and a host catches it by type.
Error::~Error() = default;

} // namespace piecewise::kit
