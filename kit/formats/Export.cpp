/*
 * Forwards the public export calls to the GeoJSON, SVG and triangulation writers, handing them the
 * model's transform and, where the writer takes it, its CRS.
 */
#include "piecewise/kit/Export.h"

#include "formats/GeoJsonExport.h"
#include "formats/SvgExport.h"
#include "formats/TinExport.h"

namespace piecewise::kit {

std::string ToGeoJson(const Model& model, RegionSide side)
{
    return ModelToGeoJson(model.XForm(), side, model.Crs());
}

std::string ToGeoJson(const Model& model)
{
    // Writes both sides when their CRSs agree, the destination side otherwise.
    return ToGeoJson(model, DefaultRegionSide(model));
}

RegionSide DefaultRegionSide(const Model& model)
{
    return DefaultRegionSide(model.Crs());
}

std::string ToSvg(const Model& model, int panelSize)
{
    return ModelToSvg(model.XForm(), panelSize);
}

TinExport ToTriangulation(const Model& model, const TinExportOptions& options)
{
    return ModelToTin(model.XForm(), model.Crs(), options);
}

} // namespace piecewise::kit
