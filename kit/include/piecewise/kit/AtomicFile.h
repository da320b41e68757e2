// Writing an output so that it harms nothing it replaces. A regular file (or a new name) is
// written to a temporary file beside it, named ".NAME.pwxform-PID-N.tmp", which is renamed into
// place when the writer places it: readers see the old file or the whole new one, an existing
// file keeps its mode and a new one gets the umask's. A symbolic link is followed and its final
// target replaced, so the link stays. A device or FIFO is written through in place; a FIFO that
// nobody reads is an error rather than a wait without end. The temporary file is removed when
// the writer is dropped unplaced; the kit installs no signal handler, and a program that wants
// its temporary files removed on a signal calls RemoveLiveTemporaryFiles from its own handler.
#ifndef PIECEWISE_KIT_ATOMICFILE_H
#define PIECEWISE_KIT_ATOMICFILE_H

#include <cstdio>
#include <string>
#include <string_view>

#include "piecewise/kit/Api.h"

namespace piecewise::kit {

class PIECEWISE_KIT_API AtomicFile {
public:
    // Throws Error when the target is a folder or its folder does not take a new file.
    explicit AtomicFile(std::string path);
    // Without Place, the temporary file is removed and the target left as it was.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::FILE* Stream() { return stream; } // owned by this object
    const std::string& Path() const { return path; }
    // The file that is replaced: Path with its symbolic links followed.
    const std::string& Destination() const { return destination; }
    // Empty when the target is written through.
    const std::string& TemporaryPath() const { return temporary; }
    void Write(std::string_view bytes);
    // Flushes, syncs and closes: every byte is on disk, the target not yet touched. Throws Error.
    void Finish();
    // Renames the finished file into place. Throws Error (the target stays).
    void Place();
    // Finish, then Place. A command with several outputs finishes them all before placing any.
    void Commit();
    // Removes the file that Place would replace, so that a kill between placing a raster and its
    // companion files never leaves an old companion beside the new raster. Throws Error.
    void RemoveReplacedFile();

private:
    std::string path;
    std::string destination; // path with its symbolic links followed
    std::string temporary;
    std::FILE* stream = nullptr;
    int slot = -1;             // in the table of temporary files
    bool replacesFile = false; // destination is an existing file
    bool finished = false;
    bool placed = false;
};

// The whole of text as the file at path, through an AtomicFile.
PIECEWISE_KIT_API void WriteFileAtomically(const std::string& path, std::string_view text);

// Removes every temporary file the kit's writers hold now, the files a driver made beside them
// included. Only for a handler of a signal that ends the process: async-signal-safe (no lock, no
// allocation), it leaves the writers' state as it is.
PIECEWISE_KIT_API void RemoveLiveTemporaryFiles() noexcept;

// The folder part of path ("." when it has none).
PIECEWISE_KIT_API std::string FolderOf(const std::string& path);

} // namespace piecewise::kit

#endif
