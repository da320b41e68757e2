#include "files/SideFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>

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
}

SideFiles::~SideFiles()
{
    if (placed) {
        return;
    }
    for (const std::string& side : Present()) {
        std::remove(side.c_str());
    }
}

std::vector<std::string> SideFiles::Present() const
{
    std::vector<std::string> found;
    DIR* listing = opendir(folder.c_str());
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
    const std::string suffix = BaseName(side).substr(prefix.size() - 1); // from the dot on
    const std::string appended = BaseName(temporary).substr(prefix.size() - 1);
    if (suffix.compare(0, appended.size(), appended) == 0) {
        return destination + suffix.substr(appended.size());
    }
    return WithoutExtension(destination) + suffix;
}

std::vector<std::string> SideFiles::Place()
{
    std::vector<std::string> names;
    for (const std::string& side : Present()) {
        const std::string name = FinalName(side);
        if (name == destination) {
            throw Error(destination + ": GDAL wrote a side file under the output's own name");
        }
        if (std::rename(side.c_str(), name.c_str()) != 0) {
            throw Error(name + ": cannot place the file GDAL wrote beside the output: " + std::strerror(errno));
        }
        names.push_back(name);
    }
    placed = true;
    return names;
}

} // namespace piecewise::kit
