/*
 * Chooses the GDAL driver that writes a warp's output and throws when the output cannot be made
 * with it. A format given in the request wins; otherwise the output path's extension decides, and
 * either way the driver must handle rasters and offer Create or CreateCopy. The other checks take
 * the driver already chosen. The last one looks at the disk, so it belongs after the driver has
 * finished writing.
 */
#include "raster/OutputFormat.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

#include <cpl_string.h>

namespace piecewise::kit {

namespace {

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, which a non-ASCII byte in a
    // signed char would give, hence the unsigned parameter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A driver found from the output's extension is named by the extension: naming the format option
// there would point at an option nobody gave.
[[noreturn]] void RefuseDriver(const WarpRequest& request, const std::string& name, const std::string& what)
{
    if (request.format.empty()) {
        throw Error(request.output + ": ." + ExtensionOf(request.output) + " is " + name + ", a GDAL driver that " +
                    what + "; name another output format");
    }
    throw WarpOptionError(WarpOption::Format, " " + name + ": the GDAL driver " + what);
}

std::string DriverNameFromExtension(const WarpRequest& request)
{
    const std::string extension = ExtensionOf(request.output);
    if (extension == "tif" || extension == "tiff") {
        return "GTiff";
    }
    if (extension == "png") {
        return "PNG";
    }
    if (extension == "jpg" || extension == "jpeg") {
        return "JPEG";
    }
    // Returned only for OutputDriver to refuse, so that the user gets its specific message.
    if (extension == "vrt") {
        return "VRT";
    }
    // The first registered driver that lists the extension wins; an empty extension skips the
    // search and ends in the error below.
    for (int i = 0; i < GDALGetDriverCount() && !extension.empty(); ++i) {
        GDALDriverH driver = GDALGetDriver(i);
        const char* raster = GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr);
        const char* list = GDALGetMetadataItem(driver, GDAL_DMD_EXTENSIONS, nullptr);
        if (raster == nullptr || list == nullptr) {
            continue;
        }
        // The list is one space-separated string; CPLStringList owns the tokens and frees them.
        CPLStringList extensions(CSLTokenizeString(list));
        if (extensions.FindString(extension.c_str()) >= 0) {
            return GDALGetDriverShortName(driver);
        }
    }
    throw Error(request.output + ": cannot tell the output format from the name; name the format");
}

} // namespace

std::string ExtensionOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "out.d/map" has no extension, while
    // "out.d/map.TIF" gives "tif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    return Lower(path.substr(dot + 1));
}

GDALDriverH OutputDriver(const WarpRequest& request)
{
    const std::string name = request.format.empty() ? DriverNameFromExtension(request) : request.format;
    if (EQUAL(name.c_str(), "VRT")) {
        throw Error(request.output + ": a VRT output would refer to the model GDAL cannot read; write a GeoTIFF");
    }
    GDALDriverH driver = GDALGetDriverByName(name.c_str());
    if (driver == nullptr || GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr) == nullptr) {
        throw WarpOptionError(WarpOption::Format, " " + name + ": no such GDAL raster driver");
    }
    // CreateCopy alone is enough here; CreatesDirectly tells the two kinds apart.
    if (GDALGetMetadataItem(driver, GDAL_DCAP_CREATE, nullptr) == nullptr &&
        GDALGetMetadataItem(driver, GDAL_DCAP_CREATECOPY, nullptr) == nullptr) {
        RefuseDriver(request, name, "cannot create files");
    }
    return driver;
}

bool CreatesDirectly(GDALDriverH driver)
{
    return GDALGetMetadataItem(driver, GDAL_DCAP_CREATE, nullptr) != nullptr;
}

bool HoldsGeoreference(GDALDriverH driver)
{
    const std::string name = GDALGetDriverShortName(driver);
    // The short name is in GDAL's own spelling, so exact comparison holds even when the request
    // said "png".
    return name != "PNG" && name != "JPEG" && name != "GIF" && name != "BMP";
}

void CheckGridFitsFormat(GDALDriverH driver, int64_t width, int64_t height)
{
    // What the PNG format holds at most on a side.
    constexpr int64_t kMostPngSide = 1000000;
    // Either side alone can refuse the grid; exactly 1000000 still passes.
    if (EQUAL(GDALGetDriverShortName(driver), "PNG") && (width > kMostPngSide || height > kMostPngSide)) {
        throw Error("the output grid would be " + std::to_string(width) + "x" + std::to_string(height) +
                    " pixels; a PNG side has at most 1000000");
    }
}

void RequireWrittenFile(const std::string& path, const WarpRequest& request, GDALDriverH driver)
{
    // A device written in place has no size to check.
    struct stat info {};
    // A missing path fails whatever the driver, an empty one only if it is a regular file.
    if (stat(path.c_str(), &info) != 0 || (S_ISREG(info.st_mode) && info.st_size == 0)) {
        RefuseDriver(request, GDALGetDriverShortName(driver), "writes no file");
    }
}

} // namespace piecewise::kit
