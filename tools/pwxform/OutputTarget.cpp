/*
 * Sends text to stdout, flushed at once, for an empty path or "-", and to a file otherwise.
 */
#include "OutputTarget.h"

#include "AtomicFile.h"
#include "StandardOutput.h"

namespace pwx {

void WriteOutput(const std::string& path, std::string_view text) {
    if (path.empty() || path == "-") {
        WriteStdout(text);
        FinishStdout();
        return;
    }
    WriteFileAtomically(path, text);
}

} // namespace pwx
