// Writing a file so that readers see the old one or the whole new one, never a part: the bytes
// go to a temporary name in the same folder, which is renamed into place on Commit.
#ifndef PWXFORM_ATOMICFILE_H
#define PWXFORM_ATOMICFILE_H

#include <cstdio>
#include <string>
#include <string_view>

#include "piecewise/kit/Api.h"

namespace piecewise::kit {

class PIECEWISE_KIT_API AtomicFile {
public:
    // Throws ToolError when the folder does not take a new file.
    explicit AtomicFile(std::string path);
    // Without Commit, the temporary file is removed and the target left as it was.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::FILE* Stream() { return stream; } // owned by this object
    const std::string& TemporaryPath() const { return temporary; }
    void Write(std::string_view bytes);
    // Flushes, closes and renames into place. Throws ToolError on failure (the target stays).
    void Commit();

private:
    std::string path;
    std::string temporary;
    std::FILE* stream = nullptr;
    bool committed = false;
};

// The whole of text as the file at path, through an AtomicFile.
PIECEWISE_KIT_API void WriteFileAtomically(const std::string& path, std::string_view text);

// The folder part of path ("." when it has none).
PIECEWISE_KIT_API std::string FolderOf(const std::string& path);

} // namespace piecewise::kit

#endif
