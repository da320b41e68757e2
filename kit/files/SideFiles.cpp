/*
 * Finds the files that appear beside the temporary output under its name prefix and moves them to
 * names derived from the final output. The constructor fixes the prefix and registers it for
 * cleanup; PlaceWith and the destructor each list the folder afresh. PlaceWith plans every side
 * file first, then finishes the output and companions, removes the old side files and puts the new
 * ones in place. The destructor deletes what is left if that did not complete.
 */
#include "files/SideFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "files/Replacement.h"
#include "files/TemporaryFiles.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "map.asc" -> "map"; a name without an extension stays as it is, as GDAL's drivers name it.
std::string WithoutExtension(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot in a folder's name or at the start of the file name begins no extension: "a.d/map" and
    // ".map" come back whole. Without a slash, slash + 1 wraps from npos to 0, so the last test
    // still catches a leading dot.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) {
        return path;
    }
    return path.substr(0, dot);
}

} // namespace

SideFiles::SideFiles(const AtomicFile& output)
    : folder(FolderOf(output.TemporaryPath()))
    , temporary(output.TemporaryPath())
    , destination(output.Destination())
{
    // ".NAME.pwxform-PID-N.tmp": the name up to its last extension, and the dot.
    prefix = BaseName(WithoutExtension(temporary)) + ".";
    slot = RememberTemporaryPrefix(folder, prefix);
}

SideFiles::~SideFiles()
{
    // After a PlaceWith that threw partway, files already renamed no longer carry the prefix, so
    // only the leftovers go. The slot is given up last, so the prefix stays registered while they
    // are deleted.
    if (!placed) {
        for (const std::string& side : Present()) {
            std::remove(side.c_str());
        }
    }
    ForgetTemporary(slot);
}

std::vector<std::string> SideFiles::Present() const
{
    std::vector<std::string> found;
    DIR* listing = opendir(folder.c_str());
    // A folder that cannot be listed counts as holding no side files.
    if (listing == nullptr) {
        return found;
    }
    const std::string own = BaseName(temporary);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != own && name.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(folder + "/" + name);
        }
    }
    closedir(listing);
    return found;
}

// A driver names a side file after the output in one of two ways: the output's name with its
// extension replaced (".prj", ".hdr") or with more appended (".aux.xml" after ".tmp").
std::string SideFiles::FinalName(const std::string& side) const
{
    // The prefix ends in a dot, which the - 1 keeps. With temporary ".map.asc.pwxform-7-0.tmp" and
    // destination "map.asc", a side ending in "-0.prj" has the suffix ".prj" and becomes
    // "map.prj"; one ending in "-0.tmp.aux.xml" starts with the appended ".tmp" and becomes
    // "map.asc.aux.xml".
    const std::string suffix = BaseName(side).substr(prefix.size() - 1); // from the dot on
    const std::string appended = BaseName(temporary).substr(prefix.size() - 1);
    if (suffix.compare(0, appended.size(), appended) == 0) {
        return destination + suffix.substr(appended.size());
    }
    return WithoutExtension(destination) + suffix;
}

namespace {

// A side file and where it goes; a device or FIFO is opened while planning, so that one
// without a reader fails the warp before anything is placed.
struct PlannedSide {
    std::string side;
    std::string name;
    Replacement plan;
    int through = -1; // the open device or FIFO, owned
    PlannedSide(std::string s, std::string n)
        : side(std::move(s))
        , name(std::move(n))
    {}
    ~PlannedSide()
    {
        if (through >= 0) {
            close(through);
        }
    }
    PlannedSide(PlannedSide&& other) noexcept
        : side(std::move(other.side))
        , name(std::move(other.name))
        , plan(std::move(other.plan))
        , through(std::exchange(other.through, -1))
    {}
    PlannedSide(const PlannedSide&) = delete;
    PlannedSide& operator=(const PlannedSide&) = delete;
    PlannedSide& operator=(PlannedSide&&) = delete;
};

[[noreturn]] void CannotPlace(const std::string& name, const std::string& reason)
{
    throw Error(name + ": cannot place the file GDAL wrote beside the output: " + reason);
}

// Through a device or FIFO: its bytes are copied there, and the side file removed.
void CopyThrough(PlannedSide& planned)
{
    const int in = open(planned.side.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        CannotPlace(planned.name, std::strerror(errno));
    }
    // Takes the descriptor over from planned, whose destructor would otherwise close it a second
    // time.
    const int out = std::exchange(planned.through, -1);
    char buffer[65536];
    int error = 0;
    for (ssize_t got; error == 0 && (got = read(in, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            error = errno == EINTR ? 0 : errno;
            continue;
        }
        // A pipe may accept only part of the buffer, so done advances by what was written; an
        // interrupted write adds 0 and is tried again.
        for (ssize_t done = 0; error == 0 && done < got;) {
            ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR) {
                error = errno;
            }
            done += put > 0 ? put : 0;
        }
    }
    close(in);
    // A write error may show only at close; an earlier error is kept as the reason.
    if (close(out) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        CannotPlace(planned.name, std::strerror(error));
    }
    unlink(planned.side.c_str());
}

} // namespace

std::vector<std::string> SideFiles::PlaceWith(AtomicFile& output, const std::vector<AtomicFile*>& companions)
{
    std::vector<PlannedSide> sides;
    for (const std::string& side : Present()) {
        PlannedSide planned(side, FinalName(side));
        // For a destination "map.prj", a side file with the suffix ".prj" would replace the output
        // itself.
        if (planned.name == destination) {
            throw Error(destination + ": GDAL wrote a side file under the output's own name");
        }
        try {
            planned.plan = PlanReplacement(planned.name);
        } catch (const Error& e) {
            const std::string text = e.what();
            // PlanReplacement's message begins with the name and ": ", which CannotPlace adds
            // again: for "map.prj" the first 9 characters are cut, leaving "is a folder". The min
            // keeps substr within a shorter text.
            CannotPlace(planned.name, text.substr(std::min(text.size(), planned.name.size() + 2)));
        }
        if (planned.plan.writeThrough) {
            planned.through = OpenWriteThrough(planned.name);
        } else {
            // Mode and owner are set on the side file while it still has its temporary name, so
            // the rename brings them along. A read-only descriptor is enough for that.
            const int fd = open(side.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                KeepModeAndOwner(fd, planned.plan);
                close(fd);
            }
        }
        sides.push_back(std::move(planned));
    }
    output.Finish();
    for (AtomicFile* companion : companions) {
        companion->Finish();
        companion->RemoveReplacedFile();
    }
    // Old side files go before the output is placed, at the target of any links; one that has
    // vanished since planning is no error.
    for (const PlannedSide& planned : sides) {
        if (!planned.plan.writeThrough && planned.plan.exists && unlink(planned.plan.destination.c_str()) != 0 &&
            errno != ENOENT) {
            CannotPlace(planned.name, std::strerror(errno));
        }
    }
    output.Place();
    std::vector<std::string> names;
    for (PlannedSide& planned : sides) {
        if (planned.plan.writeThrough) {
            CopyThrough(planned);
        } else if (std::rename(planned.side.c_str(), planned.plan.destination.c_str()) != 0) {
            CannotPlace(planned.name, std::strerror(errno));
        }
        names.push_back(planned.name);
    }
    placed = true;
    for (AtomicFile* companion : companions) {
        companion->Place();
    }
    return names;
}

} // namespace piecewise::kit
