// Where a vector warp's driver writes: a new folder beside the output, ".NAME.pwxform-PID-N.d",
// with the output under its own name inside, so that drivers that name side files or write
// names into their files (a shapefile's .dbf, GML's .xsd) see the final name. Once the dataset
// is closed, each file goes into the output's folder by the rules every kit output follows
// (Replacement.h), the output itself last; dropped unplaced, the folder goes with what it holds.
#ifndef PIECEWISE_KIT_VECTOROUTPUTFOLDER_H
#define PIECEWISE_KIT_VECTOROUTPUTFOLDER_H

#include <string>
#include <vector>

namespace piecewise::kit {

class VectorOutputFolder {
public:
    // Throws Error when the output is a folder, a device or FIFO, exists without overwrite, or
    // its folder takes no new folder.
    VectorOutputFolder(const std::string& output, bool overwrite);
    ~VectorOutputFolder();
    VectorOutputFolder(const VectorOutputFolder&) = delete;
    VectorOutputFolder& operator=(const VectorOutputFolder&) = delete;

    // The name the driver creates.
    const std::string& DriverPath() const { return driverPath; }
    // Renames every file the driver wrote into place; returns their final names. Throws Error,
    // the output as it was, when the driver wrote a folder or a name cannot be replaced.
    std::vector<std::string> Place();

private:
    std::vector<std::string> Entries() const;

    std::string output;
    std::string destination; // output with its symbolic links followed
    std::string folder;      // the temporary folder
    std::string driverPath;  // folder/NAME
    int folderSlot = -1;     // in the table of temporary files
    int filesSlot = -1;
    bool placed = false;
};

} // namespace piecewise::kit

#endif
