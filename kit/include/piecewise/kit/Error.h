// The one way the tool's core signals a failure: a message that main prints as one line.
#ifndef PWXFORM_TOOLERROR_H
#define PWXFORM_TOOLERROR_H

#include <stdexcept>
#include <string>

namespace piecewise::kit {

class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace piecewise::kit

#endif
