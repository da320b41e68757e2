#include "files/Replacement.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

// The name path finally stands for: each symbolic link replaced by what it points to (a link to
// a name that does not exist yet gives that name).
std::string FollowLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::vector<char> target(PATH_MAX + 1);
        ssize_t length = readlink(current.c_str(), target.data(), PATH_MAX);
        if (length < 0) {
            CannotWrite(path, errno);
        }
        std::string next(target.data(), static_cast<size_t>(length));
        if (next.empty() || next[0] != '/') {
            next = current.find('/') == std::string::npos ? next : FolderOf(current) + "/" + next;
        }
        current = next;
    }
    CannotWrite(path, ELOOP);
}

} // namespace

void CannotWrite(const std::string& path, int error)
{
    throw Error(path + ": cannot write (" + std::strerror(error) + ")");
}

Replacement PlanReplacement(const std::string& path)
{
    Replacement plan;
    // Looked at through the path itself first, which also resolves links like /dev/stdout that
    // name a pipe rather than a file.
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        throw Error(path + ": is a folder");
    }
    if (exists && !S_ISREG(info.st_mode)) {
        plan.writeThrough = true;
        plan.destination = path;
        return plan;
    }
    plan.destination = FollowLinks(path);
    plan.exists = exists;
    plan.existing = info;
    return plan;
}

int OpenWriteThrough(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) {
        throw Error(path + ": cannot write (a FIFO with no reader)");
    }
    if (fd < 0) {
        CannotWrite(path, errno);
    }
    // Open now, so the writes may wait for a slow reader as writes to any pipe do.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        CannotWrite(path, error);
    }
    return fd;
}

void KeepModeAndOwner(int fd, const Replacement& replacement)
{
    if (!replacement.exists) {
        return; // a new file gets the umask's mode, as any new file does
    }
    const struct stat& existing = replacement.existing;
    fchmod(fd, existing.st_mode & 07777);
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
        if (fchown(fd, existing.st_uid, existing.st_gid) == 0) {
            fchmod(fd, existing.st_mode & 07777); // chown clears the set-id bits
        }
    }
}

} // namespace piecewise::kit
