/*
 * Looks a path up before it is opened, turns down whatever is neither a regular file nor a folder,
 * and loads regular files whole as bytes.
 */
#include "files/InputFile.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {
// Reached only once SpecialKind has ruled out regular files and folders, so the last return covers
// whatever type remains.
const char* KindOf(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a file";
}
} // namespace

std::string SpecialKind(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a device is judged as the device.
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        return {};
    }
    return KindOf(info.st_mode);
}

void RefuseSpecialFile(const std::string& path)
{
    const std::string kind = SpecialKind(path);
    if (!kind.empty()) {
        throw Error(path + ": not a regular file (" + kind + ")");
    }
}

std::string ReadWholeFile(const std::string& path)
{
    RefuseSpecialFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(path + ": cannot open");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw Error(path + ": cannot read");
    }
    return std::move(text).str();
}

} // namespace piecewise::kit
