#include "StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "piecewise/kit/Error.h"

namespace pwx {

using piecewise::kit::Error;

std::string WriteFailure(const std::string& name, int error)
{
    std::string text = "cannot write to " + name;
    if (error != 0) {
        text += ": ";
        text += std::strerror(error);
    }
    return text;
}

void WriteStdout(std::string_view text)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        throw Error(WriteFailure("stdout", errno));
    }
}

void FinishStdout()
{
    errno = 0;
    if (!std::cout.flush()) {
        throw Error(WriteFailure("stdout", errno));
    }
    errno = 0;
    // The error flag stays set after a failed printf, even when this flush has nothing left to write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw Error(WriteFailure("stdout", errno));
    }
}

} // namespace pwx
