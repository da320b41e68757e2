// Runs of the built tool for the tool's tests.
#ifndef PWTEST_TOOLTESTSUPPORT_H
#define PWTEST_TOOLTESTSUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/TestFiles.h"

namespace tooltest {

using pwtest::Exists;
using pwtest::ReadText;
using pwtest::SourcePath;
using pwtest::TempFolder;
using pwtest::WriteText;

struct RunResult {
    int exitCode = -1; // 128 + the signal when one ended the tool
    std::string out;
    std::string err;
    int64_t peakKilobytes = 0; // the most memory the tool held at once
};

// Runs the built tool with the arguments (each passed as one word) and stdin text.
RunResult RunTool(const std::vector<std::string>& arguments, const std::string& input = "");

// What else a run does: a limit on the tool's address space, and an action in the test while
// the tool runs (given its process id), before the tool is waited for.
struct RunControl {
    uint64_t addressSpaceBytes = 0; // 0: no limit
    std::function<void(pid_t)> whileRunning;
};
RunResult RunTool(const std::vector<std::string>& arguments, const std::string& input, const RunControl& control);

// A command line run by the shell (GDAL's apps): its exit status, and what it wrote to stdout
// and stderr in out.
int RunApp(const std::string& command, std::string* out = nullptr);

} // namespace tooltest

#endif
