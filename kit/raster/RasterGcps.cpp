/*
 * Reads a raster's pixel size or its ground control points through GDAL, and tells by the file
 * name whether a path is to be treated as such a raster. Both readers go through OpenRaster, which
 * runs the input checks before GDAL sees the path. Each declares the session, then the VRT
 * switches, then the dataset: destruction runs in reverse, so the dataset is closed while the
 * other two still hold.
 */
#include "raster/RasterGcps.h"

#include <algorithm>
#include <memory>

#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include "raster/RasterInput.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"

namespace piecewise::kit {

bool IsGcpRaster(const std::string& path)
{
    // A slash after the last dot puts that dot in a folder's name: "maps.tif/scan" has no
    // extension.
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return false;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == "tif" || extension == "tiff" || extension == "vrt";
}

namespace {

using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, void (*)(GDALDatasetH)>;

// The caller holds a GdalSession and the VRT choice for as long as the dataset is read.
Dataset OpenRaster(const std::string& path, bool rawVrtBands)
{
    // This must come before GDALOpenEx, as opening alone can already read companion files and VRT
    // sources.
    CheckRasterInput(path, rawVrtBands);
    Dataset dataset(GDALOpenEx(path.c_str(), GDAL_OF_RASTER, nullptr, nullptr, nullptr),
                    [](GDALDatasetH d) { GDALClose(d); });
    if (!dataset) {
        // The stat separates a path that cannot be reached from a file that is there but that no
        // raster driver opens.
        VSIStatBufL info;
        throw Error(path + (VSIStatL(path.c_str(), &info) != 0 ? ": cannot open" : ": not a raster GDAL can read"));
    }
    return dataset;
}

} // namespace

Size RasterPixelSize(const std::string& path, bool rawVrtBands)
{
    GdalSession session;
    ScopedUntrustedVrt untrustedVrt(rawVrtBands);
    Dataset dataset = OpenRaster(path, rawVrtBands);
    return {GDALGetRasterXSize(dataset.get()), GDALGetRasterYSize(dataset.get())};
}

ControlPoints ReadRasterGcps(const std::string& path, bool rawVrtBands)
{
    GdalSession session;
    ScopedUntrustedVrt untrustedVrt(rawVrtBands);
    Dataset dataset = OpenRaster(path, rawVrtBands);
    const int count = GDALGetGCPCount(dataset.get());
    if (count < 1) {
        throw Error(path + ": the raster carries no GCPs");
    }
    // The array belongs to the dataset, so its values are copied into points before the dataset
    // closes.
    const GDAL_GCP* gcps = GDALGetGCPs(dataset.get());
    ControlPoints points;
    for (int i = 0; i < count; ++i) {
        points.pairs.push_back(PointPair{{gcps[i].dfGCPPixel, gcps[i].dfGCPLine}, {gcps[i].dfGCPX, gcps[i].dfGCPY}});
        // GCPs have no text lines, so their position counted from 1 stands in.
        points.lines.push_back(i + 1);
    }
    const char* crs = GDALGetGCPProjection(dataset.get());
    if (crs != nullptr && *crs != '\0') {
        points.crs = crs;
        // The definition comes from the raster, not the user, hence FileContents; it is checked
        // before OSRNewSpatialReference parses it.
        CheckCrs(crs, path + ": the GCPs' CRS", CrsOrigin::FileContents);
        OGRSpatialReferenceH reference = OSRNewSpatialReference(crs);
        const char* name = reference != nullptr ? OSRGetName(reference) : nullptr;
        points.notes.push_back(std::string("the GCPs' CRS: ") + (name != nullptr ? name : "unnamed"));
        OSRDestroySpatialReference(reference);
    }
    return points;
}

} // namespace piecewise::kit
