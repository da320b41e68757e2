// Temporary folders, files and runs of the built tool for the tool's tests.
#ifndef PWTEST_TOOLTESTSUPPORT_H
#define PWTEST_TOOLTESTSUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tooltest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path; }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // The names in the folder, sorted (temporary files included, so a test sees leftovers).
    std::vector<std::string> Names() const;

private:
    std::string path;
};

void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
bool Exists(const std::string& path);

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

// A file of the source tree (PW_SOURCE_DIR from the environment).
std::string SourcePath(const std::string& relative);

} // namespace tooltest

#endif
