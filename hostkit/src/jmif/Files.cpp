#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jmif/Decode.h"
#include "jmif/Format.h"
#include "jmif/Mif.h"
#include "support/Support.h"

namespace hk::mif {

namespace {

constexpr const char* kStore = "jmif_ObjectStore";
constexpr const char* kLoad = "jmif_ObjectLoad";

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The name path finally stands for: each symbolic link replaced by what it points to, so that
// the link stays and its target is replaced. A link to a missing name gives that name.
std::string FollowLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4095) + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size() - 1);
        if (length < 0)
            return current;
        std::string next(target.data(), static_cast<std::size_t>(length));
        if (next.empty() || next[0] != '/')
            next = current.find('/') == std::string::npos ? next : Folder(current) + "/" + next;
        current = next;
    }
    return current;
}

// The process's umask, read without changing it (umask(2) can only be read by setting it).
mode_t CurrentUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A device or FIFO is written in place, not replaced by a regular file.
bool WriteThrough(const char* path, const std::string& target, const std::vector<unsigned char>& bytes,
                  Jerr_ErrorReport** err)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        HK_FAILF(err, kStore, "%s: cannot open: %s", path, std::strerror(errno));
        return false;
    }
    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    const int error = errno;
    if (::close(fd) != 0 || !written) {
        HK_FAILF(err, kStore, "%s: cannot write: %s", path, std::strerror(written ? errno : error));
        return false;
    }
    return true;
}

// Removes the temporary file unless it was renamed into place.
struct TempFile {
    std::string path;
    int fd = -1;
    bool placed = false;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!placed && !path.empty())
            ::unlink(path.c_str());
    }
};

} // namespace

bool Store(const char* path, const unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    if (path == nullptr || *path == '\0') {
        HK_FAIL(err, kStore, "Args");
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!Encode(object, design, bytes, err, kStore))
        return false;
    const std::string target(path);
    if (!target.empty() && target.back() == '/') {
        HK_FAILF(err, kStore, "%s: names a folder", path);
        return false;
    }
    // Looked at through the path itself, which also resolves links like /dev/stdout that name a pipe.
    struct stat existing {};
    const bool exists = ::stat(path, &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode))
        return WriteThrough(path, target, bytes, err);
    const std::string destination = FollowLinks(target);
    // In the same folder, so that the rename cannot cross file systems.
    TempFile temp;
    std::string pattern = Folder(destination) + "/." + BaseName(destination) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    temp.fd = ::mkstemp(name.data());
    if (temp.fd < 0) {
        HK_FAILF(err, kStore, "%s: cannot make a temporary file in %s: %s", path, Folder(destination).c_str(),
                 std::strerror(errno));
        return false;
    }
    temp.path = name.data();
    // mkstemp makes the file private; a stored object is an ordinary file. An existing file keeps
    // its mode, a new one gets what the umask leaves of 0666, as any new file does.
    const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (::fchmod(temp.fd, mode) != 0 || !WriteAll(temp.fd, bytes.data(), bytes.size()) || ::fsync(temp.fd) != 0) {
        HK_FAILF(err, kStore, "%s: cannot write %s: %s", path, temp.path.c_str(), std::strerror(errno));
        return false;
    }
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) {
        HK_FAILF(err, kStore, "%s: cannot write %s: %s", path, temp.path.c_str(), std::strerror(errno));
        return false;
    }
    if (::rename(temp.path.c_str(), destination.c_str()) != 0) {
        HK_FAILF(err, kStore, "%s: cannot rename %s into place: %s", path, temp.path.c_str(), std::strerror(errno));
        return false;
    }
    temp.placed = true;
    // The rename itself is durable once the folder is synced; a failure here loses nothing written.
    const int folder = ::open(Folder(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool Load(const char* path, unsigned char** object, JMIF_DESIGN** design, Jerr_ErrorReport** err)
{
    if (path == nullptr || object == nullptr || design == nullptr) {
        HK_FAIL(err, kLoad, "Args");
        return false;
    }
    *object = nullptr;
    *design = nullptr;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; it is refused below.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        HK_FAILF(err, kLoad, "%s: cannot open: %s", path, std::strerror(errno));
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        HK_FAILF(err, kLoad, "%s: cannot read: %s", path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        HK_FAILF(err, kLoad, "%s: not a regular file", path);
        return false;
    }
    if (info.st_size > format::kMaxFileSize) {
        HK_FAILF(err, kLoad, "%s: %lld bytes, more than a stored object may have (%lld)", path,
                 static_cast<long long>(info.st_size), static_cast<long long>(format::kMaxFileSize));
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            HK_FAILF(err, kLoad, "%s: cannot read: %s", path, std::strerror(errno));
            return false;
        }
        if (n == 0)
            break; // shrank while being read: decode what is there, which reports the truncation
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    std::string problem;
    static const unsigned char kNothing = 0;
    if (DecodeBytes(bytes.empty() ? &kNothing : bytes.data(), bytes.size(), object, design, problem))
        return true;
    HK_FAILF(err, kLoad, "%s: %s", path, problem.c_str());
    return false;
}

} // namespace hk::mif

extern "C" {

JHK_API int32_t jmif_ObjectStore(const char* path, const unsigned char* object, const JMIF_DESIGN* design,
                                 Jerr_ErrorReport** err)
{
    return hk::Entry("jmif_ObjectStore", {JTST_jmif_ObjectStore, object, design, 0, 0}, err, int32_t{-1},
                     [&] { return hk::mif::Store(path, object, design, err) ? int32_t{0} : int32_t{-1}; });
}

JHK_API int32_t jmif_ObjectLoad(const char* path, unsigned char** object, JMIF_DESIGN** design, Jerr_ErrorReport** err)
{
    bool admitted = false;
    const int32_t result =
        hk::Entry("jmif_ObjectLoad", {JTST_jmif_ObjectLoad, path, nullptr, 0, 0}, err, int32_t{-1}, [&] {
            admitted = true;
            return hk::mif::Load(path, object, design, err) ? int32_t{0} : int32_t{-1};
        });
    if (!admitted) {
        // A faulted call clears the outputs too, so that it leaves no stale pointer in them.
        hk::mif::ClearOutputs(object, design);
    }
    return result;
}

} // extern "C"
