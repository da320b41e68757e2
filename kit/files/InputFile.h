// Inputs the tool reads as files (models, control points, TIN JSON, PNG) must be regular files:
// a FIFO would block the open, a device would never end.
#ifndef PIECEWISE_KIT_INPUTFILE_H
#define PIECEWISE_KIT_INPUTFILE_H

#include <string>

namespace piecewise::kit {

// Throws Error "PATH: not a regular file (a FIFO)" and the like when path names something
// other than a regular file or a folder. A name that cannot be looked up, and a folder, are left
// for the reader to report in its own words.
void RefuseSpecialFile(const std::string& path);

// "a FIFO", "a character device" and the like for what RefuseSpecialFile refuses; else empty.
std::string SpecialKind(const std::string& path);

// The whole of a regular file as bytes. Throws Error "PATH: cannot open" or "PATH: cannot read".
std::string ReadWholeFile(const std::string& path);

} // namespace piecewise::kit

#endif
