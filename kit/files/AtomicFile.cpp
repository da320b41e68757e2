#include "piecewise/kit/AtomicFile.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/Replacement.h"
#include "files/TemporaryFiles.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

std::string BaseOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names are unique within the process (the sequence) and across processes (the id); O_EXCL
// still guards against a name an earlier, killed run with the same id left behind.
std::atomic<unsigned> sequence{0};

// A new file named after the target and this process, remembered for the signal handler before
// it exists. The umask applies as to any new file.
int MakeTemporary(const std::string& destination, std::string& temporary, int& slot)
{
    size_t slash = destination.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    std::string base = BaseOf(destination).substr(0, 200); // room for the suffix within NAME_MAX
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "." + base + ".pwxform-" + std::to_string(getpid()) + "-" +
                           std::to_string(sequence.fetch_add(1)) + ".tmp";
        slot = RememberTemporary(name);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            const int error = errno;
            if (fd < 0) {
                ForgetTemporary(slot);
                slot = -1;
            }
            temporary = name;
            errno = error;
            return fd;
        }
        ForgetTemporary(slot);
        slot = -1;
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
    Replacement plan = PlanReplacement(path);
    destination = plan.destination;
    if (plan.writeThrough) {
        int fd = OpenWriteThrough(path);
        stream = fdopen(fd, "wb");
        if (stream == nullptr) {
            int error = errno;
            close(fd);
            CannotWrite(path, error);
        }
        return;
    }
    replacesFile = plan.exists;
    int fd = MakeTemporary(destination, temporary, slot);
    if (fd < 0) {
        CannotWrite(path, errno);
    }
    KeepModeAndOwner(fd, plan);
    stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        int error = errno;
        close(fd);
        unlink(temporary.c_str());
        ForgetTemporary(slot);
        slot = -1;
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

void AtomicFile::RemoveReplacedFile()
{
    if (placed || temporary.empty() || !replacesFile) {
        return;
    }
    if (unlink(destination.c_str()) != 0 && errno != ENOENT) {
        CannotWrite(path, errno);
    }
    replacesFile = false;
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
