#include "piecewise/kit/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/TemporaryFiles.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

std::string BaseOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void CannotWrite(const std::string& path, int error)
{
    throw Error(path + ": cannot write (" + std::strerror(error) + ")");
}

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

// A new file named after the target and this process, made with O_EXCL so that a name left by
// another (or an earlier, killed) run is never reused. The umask applies as to any new file.
int MakeTemporary(const std::string& destination, std::string& temporary)
{
    static std::atomic<int> sequence{0}; // threads may make temporary files at once
    size_t slash = destination.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    std::string base = BaseOf(destination).substr(0, 200); // room for the suffix within NAME_MAX
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name =
            folder + "." + base + ".pwxform-" + std::to_string(getpid()) + "-" + std::to_string(sequence++) + ".tmp";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            temporary = name;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

AtomicFile::AtomicFile(std::string target)
    : path(std::move(target))
{
    if (BaseOf(path).empty()) {
        throw Error(path + ": not a file name");
    }
    // Looked at through the path itself first, which also resolves links like /dev/stdout that
    // name a pipe rather than a file.
    struct stat existing {};
    bool exists = stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        throw Error(path + ": is a folder");
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or FIFO is not replaced: what is written goes to it.
        int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            CannotWrite(path, errno);
        }
        stream = fdopen(fd, "wb");
        if (stream == nullptr) {
            int error = errno;
            close(fd);
            CannotWrite(path, error);
        }
        return;
    }
    destination = FollowLinks(path);
    int fd = -1, error = 0;
    {
        SignalsHeld held; // the file is made and remembered with no signal in between
        fd = MakeTemporary(destination, temporary);
        error = errno;
        if (fd >= 0) {
            slot = RememberTemporary(temporary);
        }
    }
    if (fd < 0) {
        CannotWrite(path, error);
    }
    if (exists) {
        // The replacement is the same file to its readers: same mode and, where allowed, owner.
        fchmod(fd, existing.st_mode & 07777);
        if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
            if (fchown(fd, existing.st_uid, existing.st_gid) == 0) {
                fchmod(fd, existing.st_mode & 07777);
            }
        }
    }
    stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        error = errno;
        close(fd);
        unlink(temporary.c_str());
        ForgetTemporary(slot);
        CannotWrite(path, error);
    }
}

AtomicFile::~AtomicFile()
{
    if (stream != nullptr) {
        std::fclose(stream);
    }
    if (!placed && !temporary.empty()) {
        unlink(temporary.c_str());
    }
    ForgetTemporary(slot);
}

void AtomicFile::Write(std::string_view bytes)
{
    if (stream == nullptr) {
        throw Error(path + ": cannot write (already finished)");
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        CannotWrite(path, errno);
    }
}

void AtomicFile::Finish()
{
    if (finished) {
        return;
    }
    if (stream == nullptr) {
        throw Error(path + ": cannot write (an earlier write failed)");
    }
    int error = 0;
    if (std::fflush(stream) != 0 || (!temporary.empty() && fsync(fileno(stream)) != 0)) {
        error = errno;
    }
    if (std::fclose(stream) != 0 && error == 0) {
        error = errno;
    }
    stream = nullptr;
    if (error != 0) {
        CannotWrite(path, error);
    }
    finished = true;
}

void AtomicFile::Place()
{
    Finish();
    if (placed || temporary.empty()) {
        placed = true;
        return;
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        CannotWrite(path, errno);
    }
    placed = true;
    ForgetTemporary(slot);
    slot = -1;
}

void AtomicFile::Commit()
{
    Finish();
    Place();
}

void WriteFileAtomically(const std::string& path, std::string_view text)
{
    AtomicFile file(path);
    file.Write(text);
    file.Commit();
}

} // namespace piecewise::kit
