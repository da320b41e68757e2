// Temporary folders and files for tests, and the source tree's files.
#ifndef PWTEST_TESTFILES_H
#define PWTEST_TESTFILES_H

#include <string>
#include <vector>

namespace pwtest {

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

// A file of the source tree (PW_SOURCE_DIR from the environment).
std::string SourcePath(const std::string& relative);

} // namespace pwtest

#endif
