#include "piecewise/kit/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

AtomicFile::AtomicFile(std::string target) : path(std::move(target)) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        throw ToolError(path + ": not a file name");
    }
    std::string pattern = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + base + ".tmp.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        throw ToolError(path + ": cannot write (" + std::strerror(errno) + ")");
    }
    temporary = name.data();
    // mkstemp makes the file private; give it the mode a plain new file would have.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        throw ToolError(path + ": cannot write (" + std::strerror(errno) + ")");
    }
}

AtomicFile::~AtomicFile() {
    if (stream != nullptr) {
        std::fclose(stream);
    }
    if (!committed) {
        unlink(temporary.c_str());
    }
}

void AtomicFile::Write(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        throw ToolError(path + ": cannot write (" + std::strerror(errno) + ")");
    }
}

void AtomicFile::Commit() {
    bool ok = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
    int error = errno;
    ok = std::fclose(stream) == 0 && ok;
    stream = nullptr;
    if (!ok) {
        throw ToolError(path + ": cannot write (" + std::strerror(error) + ")");
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        throw ToolError(path + ": cannot write (" + std::strerror(errno) + ")");
    }
    committed = true;
}

void WriteFileAtomically(const std::string& path, std::string_view text) {
    AtomicFile file(path);
    file.Write(text);
    file.Commit();
}

} // namespace piecewise::kit
