// A model's control points as GDAL GCPs on a copy of its raster. Here rather than in formats,
// since the copy is made through the raster side.
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include "formats/TinExport.h"
#include "formats/TinImport.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Export.h"
#include "raster/GdalSession.h"

namespace piecewise::kit {

namespace {

struct DatasetCloser {
    void operator()(void* dataset) const { GDALClose(dataset); }
};
struct SrsReleaser {
    void operator()(OGRSpatialReferenceH srs) const { OSRRelease(srs); }
};

} // namespace

int64_t WriteGcpRaster(const Model& model, const std::string& raster, const std::string& output,
                       const std::string& format)
{
    // The corners the triangles share, as a triangulation file holds them: a fit's control points.
    TinExportOptions corners;
    corners.dropDefault = true;
    TinData data = ParseTin(ModelToTin(model.XForm(), model.Crs(), corners).json, "the model");

    GdalSession session;
    GDALDriverH driver = GDALGetDriverByName(format.c_str());
    if (driver == nullptr) {
        throw Error("GDAL has no " + format + " driver");
    }
    // A VRT names its source: by its whole path, so that it still opens from another folder.
    std::string whole = std::filesystem::absolute(raster).lexically_normal().string();
    std::unique_ptr<void, DatasetCloser> source(
        GDALOpenEx(whole.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!source) {
        throw Error(raster + ": " + session.FirstError("GDAL cannot open it as a raster"));
    }
    std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, SrsReleaser> crs;
    if (!model.Crs().output.empty()) {
        crs.reset(OSRNewSpatialReference(nullptr));
        if (OSRSetFromUserInput(crs.get(), model.Crs().output.c_str()) != OGRERR_NONE) {
            throw Error("the model's output CRS is not one GDAL knows: " + model.Crs().output);
        }
    }
    std::vector<std::string> ids;
    for (size_t i = 0; i < data.vertices.size(); ++i) {
        ids.push_back(std::to_string(i + 1));
    }
    std::vector<GDAL_GCP> gcps(data.vertices.size());
    for (size_t i = 0; i < data.vertices.size(); ++i) {
        gcps[i].pszId = ids[i].data();
        gcps[i].pszInfo = const_cast<char*>("");
        gcps[i].dfGCPPixel = data.vertices[i].source.x;
        gcps[i].dfGCPLine = data.vertices[i].source.y;
        gcps[i].dfGCPX = data.vertices[i].target.x;
        gcps[i].dfGCPY = data.vertices[i].target.y;
        gcps[i].dfGCPZ = 0.0;
    }
    void* copied = GDALCreateCopy(driver, output.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr);
    if (copied == nullptr) {
        throw Error(output + ": " + session.FirstError("GDAL cannot write it"));
    }
    bool set = GDALSetGCPs2(copied, static_cast<int>(gcps.size()), gcps.data(), crs.get()) == CE_None;
    bool closed = CloseDataset(copied);
    if (!set || !closed) {
        VSIUnlink(output.c_str()); // no half-written copy left behind
        throw Error(output + ": " + session.FirstError("GDAL cannot write its GCPs"));
    }
    return static_cast<int64_t>(gcps.size());
}

} // namespace piecewise::kit
