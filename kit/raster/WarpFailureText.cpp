/*
 * Turns GDAL's message, together with what the file system says at that moment, into one line for
 * the user. A failed write asks FileSystemReason first, and only when that comes back empty is
 * GDAL's own text used, cleaned by PlainGdalMessage and with the temporary name swapped for the
 * output's. Unreadable inputs and read-only outputs are found by probing the path directly,
 * without a GDAL message. Nothing is kept between calls, so each answer holds only for the file
 * system as it is then.
 */
#include "raster/WarpFailureText.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "raster/Memory.h"

namespace piecewise::kit {

namespace {

// Below this much free space a failed write is taken for a full disk: the blocks a driver
// still wanted are rarely more.
constexpr uint64_t kFullDiskSlack = uint64_t{1} << 20;

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The folder where the file system holding `folder` is mounted: the last one up the path on
// the same device.
std::string MountPointOf(const std::string& folder)
{
    // realpath allocates its result with malloc, so free is the deleter. It fails when the folder
    // does not exist, and the folder is then returned as given.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(folder.c_str(), nullptr), &std::free);
    if (!resolved) {
        return folder;
    }
    std::string current = resolved.get();
    struct stat here {};
    if (stat(current.c_str(), &here) != 0) {
        return folder;
    }
    // Climbs while the parent is on the starting device. From /mnt/data/out on a disk mounted at
    // /mnt/data, it stops at /mnt/data because /mnt has another st_dev. The test for a parent
    // equal to the current folder keeps the loop from running forever.
    while (current != "/") {
        std::string parent = FolderOf(current);
        struct stat above {};
        if (parent == current || stat(parent.c_str(), &above) != 0 || above.st_dev != here.st_dev) {
            break;
        }
        current = parent;
    }
    return current;
}

bool DiskFull(const std::string& folder, const std::string& message)
{
    // The message is matched against the C library's own wording. When it does not carry that
    // text, the free space decides.
    if (Contains(message, std::strerror(ENOSPC))) {
        return true;
    }
    struct statvfs info {};
    // f_bavail counts blocks of f_frsize bytes: 200 blocks of 4096 are 819200 bytes, under the
    // 1048576 of slack, so the disk counts as full. A failing statvfs counts as not full.
    return statvfs(folder.c_str(), &info) == 0 &&
           static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize) < kFullDiskSlack;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // Stepping past the inserted text keeps a replacement that contains the searched text from
    // being replaced again without end. An empty search text would match everywhere, so it changes
    // nothing.
    for (size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

// The order matters: each step looks at the start of what the previous one left, so the allocation
// text is recognised only once the source place before it is gone.
std::string PlainGdalMessage(const std::string& message)
{
    std::string plain = message;
    // "./alg/gdalwarpoperation.cpp, 1847: cannot allocate 18780015 bytes"
    const size_t comma = plain.find(", ");
    // A comma beyond position 4 keeps both subtractions within the string, and no space before it
    // means the prefix is a single word, as a path is.
    if (comma != std::string::npos && comma > 4 && plain.find(' ') > comma &&
        (plain.compare(comma - 4, 4, ".cpp") == 0 || plain.compare(comma - 2, 2, ".c") == 0)) {
        size_t at = comma + 2;
        while (at < plain.size() && std::isdigit(static_cast<unsigned char>(plain[at])) != 0) {
            ++at;
        }
        if (at > comma + 2 && plain.compare(at, 2, ": ") == 0) {
            plain.erase(0, at + 2);
        }
    }
    // "_tiffWriteProc:No space left on device", "TIFFRewriteDirectory:Error fetching ...": a
    // function's name before a colon that no space follows.
    size_t name = 0;
    while (name < plain.size() && (std::isalnum(static_cast<unsigned char>(plain[name])) != 0 || plain[name] == '_')) {
        ++name;
    }
    // "Error: text" stays whole because of its space, and "12:30" because it starts with a digit.
    if (name > 0 && std::isdigit(static_cast<unsigned char>(plain[0])) == 0 && name + 1 < plain.size() &&
        plain[name] == ':' && plain[name + 1] != ' ') {
        plain.erase(0, name + 1);
    }
    const std::string allocate = "cannot allocate ";
    unsigned long long bytes = 0;
    char unit[8] = {0};
    // %7s leaves room in unit for the terminating zero.
    if (plain.rfind(allocate, 0) == 0 && std::sscanf(plain.c_str() + allocate.size(), "%llu %7s", &bytes, unit) == 2 &&
        std::string(unit) == "bytes") {
        return "out of memory (" + Megabytes(bytes) + " more could not be had)";
    }
    return plain;
}

namespace {

// What the file system did to a write of `output`, or empty when it is not to blame.
std::string FileSystemReason(const std::string& output, const std::string& message)
{
    const std::string folder = FolderOf(output);
    // Tested first, so a nearly full disk is reported even when the message speaks of something
    // else.
    if (DiskFull(folder, message)) {
        return "the disk is full (the file system at " + MountPointOf(folder) + ")";
    }
    if (Contains(message, std::strerror(EFBIG))) {
        return "the file would pass this process's file-size limit";
    }
    if (Contains(message, std::strerror(EROFS))) {
        return folder + " is on a read-only file system";
    }
    return "";
}

std::string WithOutputName(const std::string& message, const std::string& output, const std::string& temporary)
{
    std::string plain = PlainGdalMessage(message);
    const size_t slash = temporary.find_last_of('/');
    const std::string name = slash == std::string::npos ? temporary : temporary.substr(slash + 1);
    // The caller names the output first already.
    for (const std::string& start : {temporary + ": ", name + ": "}) {
        if (plain.rfind(start, 0) == 0) {
            plain.erase(0, start.size());
        }
    }
    // The full path goes before the bare name, which it contains. With /d/t.tmp standing for
    // /d/out.tif, replacing the name first would give /d//d/out.tif.
    ReplaceAll(plain, temporary, output);
    ReplaceAll(plain, name, output);
    return plain;
}

} // namespace

std::string OutputFailureText(const std::string& what, const std::string& output, const std::string& temporary,
                              const std::string& message)
{
    std::string reason = FileSystemReason(output, message);
    // A file system reason replaces GDAL's message entirely; the two are never joined.
    return what + " " + output + ": " + (reason.empty() ? WithOutputName(message, output, temporary) : reason);
}

std::string WarpRunFailureText(const std::string& output, const std::string& temporary, const std::string& message)
{
    std::string reason = FileSystemReason(output, message);
    if (!reason.empty()) {
        return "cannot write " + output + ": " + reason;
    }
    return "warp failed: " + WithOutputName(message, output, temporary);
}

std::string InputFailureText(const std::string& input)
{
    // The tests run from the general to the particular: each later answer relies on the earlier
    // causes being ruled out, and the last is what remains.
    if (input.rfind("/vsi", 0) == 0) {
        return input + ": cannot open, or not a raster GDAL can read"; // GDAL's own file systems
    }
    struct stat info {};
    if (stat(input.c_str(), &info) != 0) {
        return input + ": cannot open (" + std::strerror(errno) + ")";
    }
    if (S_ISDIR(info.st_mode)) {
        return input + ": a folder, not a raster";
    }
    if (access(input.c_str(), R_OK) != 0) {
        return input + ": cannot read (" + std::strerror(errno) + ")";
    }
    return input + ": not a raster GDAL can read";
}

void RefuseReadOnlyOutput(const std::string& output)
{
    const std::string folder = FolderOf(output);
    struct statvfs info {};
    // Reads the mount's flag without trying a write. When statvfs fails, as for a missing folder,
    // nothing is thrown here.
    if (statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0) {
        const std::string mountPoint = MountPointOf(folder);
        throw Error("cannot write " + output + ": " + folder + " is on a read-only file system" +
                    (mountPoint == folder ? "" : " (mounted at " + mountPoint + ")"));
    }
}

} // namespace piecewise::kit
