// The files a GDAL driver writes beside its output (ENVI's .hdr, AAIGrid's .prj, an .aux.xml),
// named after the temporary file the output is written to. They are placed with the output, each
// under the name the driver would have given it beside the output itself and by the rules the
// output follows (Replacement.h), or removed with the output when it is dropped. While they are
// unplaced, RemoveLiveTemporaryFiles removes them too.
#ifndef PIECEWISE_KIT_SIDEFILES_H
#define PIECEWISE_KIT_SIDEFILES_H

#include <string>
#include <vector>

#include "piecewise/kit/AtomicFile.h"

namespace piecewise::kit {

class SideFiles {
public:
    // output must have a temporary file, and outlive this object.
    explicit SideFiles(const AtomicFile& output);
    // Removes the side files that were not placed.
    ~SideFiles();
    SideFiles(const SideFiles&) = delete;
    SideFiles& operator=(const SideFiles&) = delete;

    // Places the finished output, its companions (the world file, a CRS's .aux.xml: files of the
    // caller's own) and every side file there is now; returns the side files' names. The old
    // companions and side files go first and the new ones
    // after the output, so a kill between two renames leaves at worst a raster without its
    // companions, never a raster beside companions of another run. Throws Error, having placed
    // nothing, when a side file's name is a folder.
    std::vector<std::string> PlaceWith(AtomicFile& output, const std::vector<AtomicFile*>& companions);

private:
    std::vector<std::string> Present() const;
    std::string FinalName(const std::string& side) const;

    std::string folder;      // where the temporary files are
    std::string prefix;      // ".NAME.pwxform-PID-N.": every side file's name begins so
    std::string temporary;   // the output's own temporary file, which is not a side file
    std::string destination; // the output's final path
    int slot = -1;           // in the table of temporary files
    bool placed = false;
};

} // namespace piecewise::kit

#endif
