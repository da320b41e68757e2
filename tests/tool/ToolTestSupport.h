// Temporary folders, files and runs of the built tool for the tool's tests.
#ifndef PWTEST_TOOLTESTSUPPORT_H
#define PWTEST_TOOLTESTSUPPORT_H

#include <string>
#include <vector>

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
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built tool with the arguments (each passed as one word) and stdin text.
RunResult RunTool(const std::vector<std::string>& arguments, const std::string& input = "");

// A file of the source tree (PW_SOURCE_DIR from the environment).
std::string SourcePath(const std::string& relative);

} // namespace tooltest

#endif
