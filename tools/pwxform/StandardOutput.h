// Standard output as the tool's results leave through it: every write checked, and a lost one
// is an error rather than a quiet success.
#ifndef PIECEWISE_KIT_STANDARDOUTPUT_H
#define PIECEWISE_KIT_STANDARDOUTPUT_H

#include <string>
#include <string_view>

namespace piecewise::kit {

// "cannot write to <name>", with the reason errno gives when it gives one.
std::string WriteFailure(const std::string& name, int error);

// Writes text to stdout. Throws Error when it cannot.
void WriteStdout(std::string_view text);

// Flushes std::cout and stdout. Throws Error when anything written to either was lost.
void FinishStdout();

} // namespace piecewise::kit

#endif
