/*
 * Sends a finished text to stdout, written and finished in one call, or hands it to the atomic
 * writer for a named file.
 */
#include "OutputTarget.h"

#include <cstdio>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "StandardOutput.h"

namespace pwx {

using piecewise::kit::WriteFileAtomically;

void WriteOutput(const std::string& path, std::string_view text)
{
    if (path.empty() || path == "-") {
        WriteStdout(text);
        FinishStdout();
        return;
    }
    WriteFileAtomically(path, text);
}

} // namespace pwx
