// Runs of the built tool with the standard streams set up as a careless caller or a full disk
// leave them, its input fed through a pipe, and its peak memory measured.
#ifndef PWTEST_HARDENEDRUN_H
#define PWTEST_HARDENEDRUN_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tooltest {

enum class StdoutKind {
    File,         // captured in result.out
    Full,         // /dev/full: every write fails for want of space
    Closed,       // no file at all on descriptor 1
    PipeNoReader, // a pipe whose reading end is already closed
};

// Writes the input, piece by piece, through `put`; `put` returns false once the tool has
// stopped reading, and the feeder should then return.
using Feeder = std::function<void(const std::function<bool(const std::string&)>& put)>;

struct HardenedRunOptions {
    StdoutKind stdoutKind = StdoutKind::File;
    bool ignoreSigpipe = false; // as some callers leave it for their children
    Feeder feed;                // nothing: stdin is empty
    std::string outPath;        // File: stdout goes here and stays out of result.out
};

struct HardenedResult {
    int exitCode = -1; // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
    // The tool's largest resident set. A forked child starts with its parent's resident pages,
    // so this is never below launcherKilobytes, the running test's own resident set at the fork.
    int64_t peakKilobytes = 0;
    int64_t launcherKilobytes = 0;
};

HardenedResult RunHardened(const std::vector<std::string>& arguments, const HardenedRunOptions& options);

// The same line `count` times, written in large pieces.
Feeder RepeatedLines(const std::string& line, int64_t count);

// How often `piece` occurs in a file, read a megabyte at a time so that the test stays small.
int64_t CountInFile(const std::string& path, const std::string& piece);

} // namespace tooltest

#endif
