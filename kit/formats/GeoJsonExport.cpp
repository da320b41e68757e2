#include "formats/GeoJsonExport.h"

#include <nlohmann/json.hpp>

#include "model/ModelView.h"
#include "model/RegionRings.h"

namespace piecewise::kit {

namespace {

nlohmann::json Geometry(const Jmos_Region* region) {
    nlohmann::json polygons = nlohmann::json::array();
    for (const PolygonRings& polygon : RegionPolygons(region)) {
        nlohmann::json rings = nlohmann::json::array();
        for (const Ring& ring : polygon) {
            nlohmann::json positions = nlohmann::json::array();
            for (const Point& p : ring) {
                positions.push_back({p.x, p.y});
            }
            positions.push_back({ring.front().x, ring.front().y});
            rings.push_back(std::move(positions));
        }
        polygons.push_back(std::move(rings));
    }
    if (polygons.size() == 1) {
        return {{"type", "Polygon"}, {"coordinates", polygons[0]}};
    }
    return {{"type", "MultiPolygon"}, {"coordinates", polygons}};
}

} // namespace

std::string ModelToGeoJson(const PiecewiseXForm& model, RegionSide side) {
    nlohmann::json features = nlohmann::json::array();
    for (int32_t i = 1; i < model.PieceCount(); ++i) {
        std::string kind = XFormKindText(model.PieceXForm(i));
        for (bool destination : {false, true}) {
            if ((destination && side == RegionSide::Source) || (!destination && side == RegionSide::Destination)) {
                continue;
            }
            const Jmos_Region* region = destination ? model.PieceDestinationRegion(i) : model.PieceSourceRegion(i);
            if (region == nullptr || RegionPolygons(region).empty()) {
                continue;
            }
            features.push_back({{"type", "Feature"},
                                {"properties", {{"piece", i}, {"side", destination ? "destination" : "source"}, {"kind", kind}}},
                                {"geometry", Geometry(region)}});
        }
    }
    nlohmann::json collection{{"type", "FeatureCollection"}, {"features", std::move(features)}};
    return collection.dump() + "\n";
}

} // namespace piecewise::kit
