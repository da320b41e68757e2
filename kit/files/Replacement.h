// The rules every file the kit writes follows, the raster and the files beside it alike: a
// device or FIFO is written through in place (a FIFO only when someone reads it); any other name
// is replaced whole at the final target of its symbolic links, so the links stay, and an existing
// file's mode and, where allowed, owner carry over to its replacement.
#ifndef PIECEWISE_KIT_REPLACEMENT_H
#define PIECEWISE_KIT_REPLACEMENT_H

#include <string>

#include <sys/stat.h>

namespace piecewise::kit {

struct Replacement {
    bool writeThrough = false; // a device or FIFO: written in place
    std::string destination;   // the name replaced: the path with its symbolic links followed
    bool exists = false;       // destination is a file now
    struct stat existing {};   // its mode and owner, when it exists
};

// Throws Error "PATH: is a folder" and the like.
Replacement PlanReplacement(const std::string& path);

// The device or FIFO at path, open for writing. A FIFO is opened without waiting: with nobody
// reading it, a wait would never end, so that is an error. Throws Error.
int OpenWriteThrough(const std::string& path);

// Gives the file open at fd the mode and owner of what it replaces.
void KeepModeAndOwner(int fd, const Replacement& replacement);

// "PATH: cannot write (REASON)".
[[noreturn]] void CannotWrite(const std::string& path, int error);

} // namespace piecewise::kit

#endif
