/*
 * Sends text to stdout when the path is empty or "-", flushing so that a failed buffered write is
 * noticed here, and otherwise hands it to WriteFileAtomically.
 */
#include "files/OutputTarget.h"

#include <cstdio>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

void WriteOutput(const std::string& path, std::string_view text) {
    if (path.empty() || path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            throw ToolError("cannot write to stdout");
        }
        return;
    }
    WriteFileAtomically(path, text);
}

} // namespace piecewise::kit
