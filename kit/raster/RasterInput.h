// What the kit checks of a raster input before GDAL opens it. GDAL reads more than the file it
// is given: the files beside it (an .aux.xml, a mask, overviews, a world file), and for a VRT the
// files and CRS definitions it names. A FIFO among them would hold GDAL for ever, a VRT raw raster
// band reads any file as pixels, a source named MEM:::DATAPOINTER=... reads the process's memory,
// and a CRS that names a grid makes PROJ open it.
#ifndef PIECEWISE_KIT_RASTERINPUT_H
#define PIECEWISE_KIT_RASTERINPUT_H

#include <string>

namespace piecewise::kit {

// Throws Error when path is not a regular file; when a file GDAL would read with it is not one;
// when it is a VRT, or names VRTs, with a raw raster band or a source in the process's memory
// (MEM:::, NUMPY:::) and rawVrtBands is false; or when such a VRT's SRS or GCP projection names
// another file.
void CheckRasterInput(const std::string& path, bool rawVrtBands);

// GDAL's own switches for untrusted VRTs (raw raster bands unless allowed, Python pixel
// functions), on this thread while alive. GDAL releases that know them refuse on their own too.
class ScopedUntrustedVrt {
public:
    explicit ScopedUntrustedVrt(bool rawVrtBands);
    ~ScopedUntrustedVrt();
    ScopedUntrustedVrt(const ScopedUntrustedVrt&) = delete;
    ScopedUntrustedVrt& operator=(const ScopedUntrustedVrt&) = delete;

private:
    struct Previous {
        const char* name;
        std::string value;
        bool had = false;
        bool set = false;
    };
    static void Set(Previous& previous, const char* value);
    Previous raw{"GDAL_VRT_ENABLE_RAWRASTERBAND", {}, false, false};
    Previous python{"GDAL_VRT_ENABLE_PYTHON", {}, false, false};
};

} // namespace piecewise::kit

#endif
