/*
 * Lets a driver write into a private folder and then renames the finished files to their final
 * names, so a half-written output is not seen under the target's name. The constructor checks the
 * target, makes the folder and registers it as temporary; the caller writes to DriverPath, closes
 * the dataset and calls Place. The destructor clears the folder away whether or not Place was
 * reached.
 */
#include "vector/VectorOutputFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/Replacement.h"
#include "files/TemporaryFiles.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

// Shared by the whole process and atomic, so two outputs made at once, even in different threads,
// draw different numbers.
std::atomic<unsigned> sequence{0};

std::string BaseOf(const std::string& path)
{
    // A path ending in a slash gives an empty name, which the constructor refuses.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "parcels.shp" -> "parcels": every file a driver writes for it begins so.
std::string StemOf(const std::string& base)
{
    size_t dot = base.find_last_of('.');
    // Only the last extension is cut: "a.tar.gz" gives "a.tar". A leading dot belongs to the name,
    // so ".data" stays whole.
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// Removes what a driver may have left in the folder, folders it made included.
void RemoveTree(const std::string& path)
{
    struct stat info {};
    // lstat, not stat, so that a symbolic link is itself removed and the tree it points to is left
    // alone.
    if (lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        if (DIR* listing = opendir(path.c_str())) {
            while (const dirent* entry = readdir(listing)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    RemoveTree(path + "/" + name);
                }
            }
            closedir(listing);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

} // namespace

VectorOutputFolder::VectorOutputFolder(const std::string& target, bool overwrite)
    : output(target)
{
    const std::string base = BaseOf(output);
    if (base.empty() || base == "." || base == "..") {
        throw Error(output + ": not a file name");
    }
    Replacement plan = PlanReplacement(output);
    if (plan.writeThrough) {
        throw Error(output + ": a vector output is written to a regular file, not a device or FIFO");
    }
    if (plan.exists && !overwrite) {
        throw Error(output + ": exists (-overwrite replaces it)");
    }
    destination = plan.destination;
    // Made next to the real destination, not next to a link to it, because rename works only
    // within one file system.
    const std::string parent = FolderOf(destination);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name is cut to 200 bytes so that the prefix and suffix still fit the usual limit of
        // 255 for a file name.
        std::string name = parent + "/." + base.substr(0, 200) + ".pwxform-" + std::to_string(getpid()) + "-" +
                           std::to_string(sequence.fetch_add(1)) + ".d";
        if (mkdir(name.c_str(), 0777) == 0) {
            folder = name;
            break;
        }
        // Only a name already taken is worth another number; another error would come back each
        // time.
        if (errno != EEXIST) {
            CannotWrite(output, errno);
        }
    }
    if (folder.empty()) {
        CannotWrite(output, EEXIST);
    }
    driverPath = folder + "/" + BaseOf(plan.destination);
    folderSlot = RememberTemporary(folder);
    filesSlot = RememberTemporaryPrefix(folder, StemOf(BaseOf(plan.destination)));
}

VectorOutputFolder::~VectorOutputFolder()
{
    // Emptied before the slots are given up, so the files stay registered for as long as they may
    // exist. After a complete Place just the empty folder is left to remove.
    RemoveTree(folder);
    ForgetTemporary(filesSlot);
    ForgetTemporary(folderSlot);
}

// Collects the names before Place renames any of them, so the folder does not change while it is
// being read. A folder that cannot be opened gives an empty list, which Place reports as a missing
// output.
std::vector<std::string> VectorOutputFolder::Entries() const
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(listing);
    }
    return names;
}

// Works in two passes: the first checks and prepares each entry, the second renames. An entry that
// is refused therefore stops the work before anything has been moved.
std::vector<std::string> VectorOutputFolder::Place()
{
    const std::string main = BaseOf(driverPath);
    // Beside the file the output's links lead to, as the driver would have put them.
    const std::string parent = FolderOf(destination);
    struct Move {
        std::string from;
        std::string name; // as the user sees it
        Replacement plan;
    };
    std::vector<Move> moves;
    bool sawMain = false;
    for (const std::string& entry : Entries()) {
        const std::string from = folder + "/" + entry;
        struct stat info {};
        if (lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            throw Error(output + ": the driver wrote a folder or other non-file (" + entry +
                        "); give OUT a file name with the format's extension");
        }
        Move move{from, entry == main ? output : parent + "/" + entry, {}};
        move.plan = PlanReplacement(move.name);
        if (move.plan.writeThrough) {
            throw Error(move.name + ": a vector output is written to a regular file, not a device or FIFO");
        }
        // Mode, owner and contents are settled while the file still has its temporary name, so the
        // rename does not expose a file whose data has yet to reach the disk.
        if (int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            KeepModeAndOwner(fd, move.plan);
            fsync(fd);
            close(fd);
        }
        if (entry == main) {
            sawMain = true;
        } else {
            moves.push_back(std::move(move));
            continue;
        }
        // The main file goes to the front and the renaming loop runs from the back, which makes it
        // the last to move.
        moves.insert(moves.begin(), std::move(move));
    }
    if (!sawMain) {
        throw Error(output + ": the driver wrote no file of that name");
    }
    // The output last: its side files are in place before it is.
    std::vector<std::string> names;
    for (size_t i = moves.size(); i-- > 0;) {
        const Move& move = moves[i];
        if (std::rename(move.from.c_str(), move.plan.destination.c_str()) != 0) {
            CannotWrite(move.name, errno);
        }
        names.push_back(move.name);
    }
    placed = true;
    return names;
}

} // namespace piecewise::kit
