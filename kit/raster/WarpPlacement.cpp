/*
 * Opens the files a warp needs under temporary names, then gives them their final names together.
 * The constructor decides from the driver which companions exist, and a null pointer afterwards
 * means that file is not wanted. Place fills in the companions that exist and hands them with the
 * output to the side files' own placing. The helpers above the class work out the world file's
 * name and text and the CRS's XML.
 */
#include "raster/WarpPlacement.h"

#include <array>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_minixml.h>
#include <ogr_srs_api.h>

#include "piecewise/kit/Error.h"
#include "raster/OutputFormat.h"

namespace piecewise::kit {

namespace {

// GDAL's own choice for a world file: "map.png" -> "map.pgw", "map.jpg" -> "map.jgw".
std::string WorldFilePath(const std::string& image)
{
    // An extension under two characters has no first and last letter to take, so "map" becomes
    // "map.wld". Longer ones keep only those two: "map.tiff" gives "map.tfw".
    std::string extension = ExtensionOf(image);
    if (extension.size() < 2) {
        return image + ".wld";
    }
    return image.substr(0, image.size() - extension.size()) + extension.front() + extension.back() + "w";
}

// The CRS as GDAL's own .aux.xml holds it, with the axis order GDAL gives a raster's CRS.
std::string CrsAuxXml(const std::string& crsWkt)
{
    // Kept when GDAL can make no CRS object from the text.
    std::string mapping = "1,2";
    if (OGRSpatialReferenceH crs = OSRNewSpatialReference(crsWkt.c_str())) {
        // Set before the mapping is read, because the strategy decides it: for EPSG:4326, whose
        // own order is latitude first, the mapping becomes "2,1".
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

// As GDALWriteWorldFile writes it, through the world file's own writer (which may be a device).
std::string GdalWorldFileText(const std::array<double, 6>& g)
{
    // The geotransform starts at the corner of the first pixel and a world file at its centre,
    // hence the half steps. With g = {100, 10, 0, 200, 0, -10} the lines are 10, 0, 0, -10, 105
    // and 195.
    return CPLSPrintf("%.10f\n%.10f\n%.10f\n%.10f\n%.10f\n%.10f\n", g[1], g[4], g[2], g[5],
                      g[0] + 0.5 * g[1] + 0.5 * g[2], g[3] + 0.5 * g[4] + 0.5 * g[5]);
}

} // namespace

WarpFiles::WarpFiles(const WarpRequest& request, GDALDriverH driver, bool hasCrs)
    : output(request.output)
{
    // An empty temporary path is how the output shows that it cannot be replaced by a finished
    // file, so this comes before any other file is opened.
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
    std::vector<AtomicFile*> companions;
    if (world) {
        world->Write(GdalWorldFileText(grid.geoTransform));
        companions.push_back(world.get());
    }
    if (crsFile) {
        crsFile->Write(CrsAuxXml(crsWkt));
        companions.push_back(crsFile.get());
    }
    // Both texts are written by now, so a failed write throws before placing begins. This
    // assignment replaces the whole list, so the .aux.xml can be added only after it.
    summary.sideFiles = sides->PlaceWith(output, companions);
    if (world) {
        summary.worldFile = world->Path();
    }
    if (crsFile) {
        summary.sideFiles.push_back(crsFile->Path());
    }
}

} // namespace piecewise::kit
