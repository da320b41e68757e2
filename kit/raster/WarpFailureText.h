// One line saying what failed and where, for the failures users meet (a full disk, a read-only
// folder, a file-size limit, memory, an input that is missing or is no raster), in place of
// GDAL's own lines, which name libtiff's functions and the temporary file.
#ifndef PIECEWISE_KIT_WARPFAILURETEXT_H
#define PIECEWISE_KIT_WARPFAILURETEXT_H

#include <string>

namespace piecewise::kit {

// Writing `output` (through its temporary file `temporary`) failed with GDAL's `message`:
// "<what> <output>: the disk is full (the file system at /mnt/data)", or GDAL's message with
// the temporary name replaced and libtiff's function names taken off. Ask before the temporary
// file is removed, while the disk is still as full as the failure left it.
std::string OutputFailureText(const std::string& what, const std::string& output, const std::string& temporary,
                              const std::string& message);

// The warp itself failed: the file system's reason as OutputFailureText gives it, or
// "warp failed: " and GDAL's message, plain.
std::string WarpRunFailureText(const std::string& output, const std::string& temporary, const std::string& message);

// Why GDAL could not open `input`: missing, a folder, not readable, or not a raster it reads.
std::string InputFailureText(const std::string& input);

// Throws Error when `output`'s folder is on a read-only file system, naming it.
void RefuseReadOnlyOutput(const std::string& output);

// GDAL's message without libtiff's "Function:" prefix and GDAL's "file.cpp, 123: " source place,
// with memory failures in megabytes.
std::string PlainGdalMessage(const std::string& message);

} // namespace piecewise::kit

#endif
