// Standard output as the tool's results leave through it: every write checked, and a lost one
// is an error rather than a quiet success.
#ifndef PWXFORM_STANDARDOUTPUT_H
#define PWXFORM_STANDARDOUTPUT_H

#include <string>
#include <string_view>

namespace pwx {

// "cannot write to <name>", with the reason errno gives when it gives one.
std::string WriteFailure(const std::string& name, int error);

// Writes text to stdout. Throws Error when it cannot.
void WriteStdout(std::string_view text);

// Flushes std::cout and stdout. Throws Error when anything written to either was lost.
void FinishStdout();

} // namespace pwx

#endif
