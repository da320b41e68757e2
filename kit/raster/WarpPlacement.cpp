#include "raster/WarpPlacement.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <ogr_srs_api.h>

#include "piecewise/kit/Error.h"
#include "raster/OutputFormat.h"

namespace piecewise::kit {

namespace {

// GDAL's own choice for a world file: "map.png" -> "map.pgw", "map.jpg" -> "map.jgw".
std::string WorldFilePath(const std::string& image)
{
    std::string extension = ExtensionOf(image);
    if (extension.size() < 2) {
        return image + ".wld";
    }
    return image.substr(0, image.size() - extension.size()) + extension.front() + extension.back() + "w";
}

// The CRS as GDAL's own .aux.xml holds it, with the axis order GDAL gives a raster's CRS.
std::string CrsAuxXml(const std::string& crsWkt)
{
    std::string mapping = "1,2";
    if (OGRSpatialReferenceH crs = OSRNewSpatialReference(crsWkt.c_str())) {
        OSRSetAxisMappingStrategy(crs, OAMS_TRADITIONAL_GIS_ORDER);
        int count = 0;
        const int* axes = OSRGetDataAxisToSRSAxisMapping(crs, &count);
        mapping.clear();
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                mapping.push_back(',');
            }
            mapping.append(std::to_string(axes[i]));
        }
        OSRDestroySpatialReference(crs);
    }
    CPLXMLNode* root = CPLCreateXMLNode(nullptr, CXT_Element, "PAMDataset");
    CPLXMLNode* srs = CPLCreateXMLElementAndValue(root, "SRS", crsWkt.c_str());
    CPLAddXMLAttributeAndValue(srs, "dataAxisToSRSAxisMapping", mapping.c_str());
    char* text = CPLSerializeXMLTree(root);
    CPLDestroyXMLNode(root);
    if (text == nullptr) {
        throw Error("cannot write the CRS's .aux.xml: out of memory");
    }
    std::string xml = text;
    CPLFree(text);
    return xml;
}

} // namespace

WarpFiles::WarpFiles(const WarpRequest& request, GDALDriverH driver, bool hasCrs)
    : output(request.output)
{
    if (output.TemporaryPath().empty()) {
        throw Error(request.output + ": a raster is written to a regular file, not a device or FIFO");
    }
    sides = std::make_unique<SideFiles>(output);
    if (!HoldsGeoreference(driver)) {
        world = std::make_unique<AtomicFile>(WorldFilePath(request.output));
        if (hasCrs) {
            crsFile = std::make_unique<AtomicFile>(request.output + ".aux.xml");
        }
    }
    if (!CreatesDirectly(driver)) {
        scratch = std::make_unique<AtomicFile>(request.output + ".warp");
    }
}

void WarpFiles::Place(const Grid& grid, const std::string& crsWkt, WarpSummary& summary)
{
    if (world) {
        // GDAL writes the world file at the name with the extension replaced: the temporary file's own.
        if (!GDALWriteWorldFile(world->TemporaryPath().c_str(), ExtensionOf(world->TemporaryPath()).c_str(),
                                const_cast<double*>(grid.geoTransform.data()))) {
            throw Error(world->Path() + ": cannot write the world file");
        }
        world->Finish();
    }
    if (crsFile) {
        crsFile->Write(CrsAuxXml(crsWkt));
        crsFile->Finish();
    }
    output.Finish();
    summary.sideFiles = sides->Place();
    output.Place();
    if (world) {
        world->Place();
        summary.worldFile = world->Path();
    }
    if (crsFile) {
        crsFile->Place();
        summary.sideFiles.push_back(crsFile->Path());
    }
}

} // namespace piecewise::kit
