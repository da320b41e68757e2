/*
 * Writes the source and destination regions of a model's pieces as one GeoJSON text.
 * ModelToGeoJson first settles the collection's CRS, so two sides that disagree throw before any
 * geometry is built, then walks the pieces and lets Geometry turn their regions into nested
 * coordinate arrays. A non-finite vertex throws on the way, so no partial text is returned.
 */
#include "formats/GeoJsonExport.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "model/ModelView.h"
#include "model/RegionRings.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"

namespace piecewise::kit {

namespace {

// GeoJSON has no number for an infinite or undefined coordinate (it would be written as null).
void RefuseNonFinite(const Ring& ring, int32_t piece, const char* side)
{
    for (const Point& p : ring) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            throw Error("piece " + std::to_string(piece) + ": its " + side + " region has a vertex at " +
                        ShortestText(p.x) + " " + ShortestText(p.y) + ", which GeoJSON cannot hold");
        }
    }
}

nlohmann::json Geometry(const Jmos_Region* region, int32_t piece, const char* side)
{
    nlohmann::json polygons = nlohmann::json::array();
    for (const PolygonRings& polygon : RegionPolygons(region)) {
        nlohmann::json rings = nlohmann::json::array();
        for (const Ring& ring : polygon) {
            RefuseNonFinite(ring, piece, side);
            nlohmann::json positions = nlohmann::json::array();
            for (const Point& p : ring) {
                positions.push_back({p.x, p.y});
            }
            // GeoJSON wants a ring's first position repeated at its end, so a triangle is written
            // as four positions.
            positions.push_back({ring.front().x, ring.front().y});
            rings.push_back(std::move(positions));
        }
        polygons.push_back(std::move(rings));
    }
    // One polygon drops the outer array level: its list of rings is the coordinates, where
    // MultiPolygon takes the list of polygons.
    if (polygons.size() == 1) {
        return {{"type", "Polygon"}, {"coordinates", polygons[0]}};
    }
    return {{"type", "MultiPolygon"}, {"coordinates", polygons}};
}

} // namespace

namespace {
std::string SideCrsText(const std::string& crs)
{
    return crs.empty() ? "has no CRS" : "is in " + CrsTitle(crs);
}

// The CRS the collection is in, or empty for none.
std::string CollectionCrs(const ModelCrs& crs, RegionSide side)
{
    if (side == RegionSide::Source) {
        return crs.input;
    }
    if (side == RegionSide::Destination) {
        return crs.output;
    }
    // With both sides, the single crs member has to hold for source and destination features
    // alike; past this check either CRS could be returned.
    if (!SameCrs(crs.input, crs.output)) {
        throw Error("both sides: the source side " + SideCrsText(crs.input) + " and the destination side " +
                    SideCrsText(crs.output) + "; one collection cannot hold both (export one side)");
    }
    return crs.output;
}
} // namespace

std::string ModelToGeoJson(const PiecewiseXForm& model, RegionSide side, const ModelCrs& crs)
{
    const std::string collectionCrs = CollectionCrs(crs, side);
    nlohmann::json features = nlohmann::json::array();
    for (int32_t i = 1; i < model.PieceCount(); ++i) {
        std::string kind = XFormKindText(model.PieceXForm(i));
        for (bool destination : {false, true}) {
            // Both skips neither side, so a piece can give two features, source first.
            if ((destination && side == RegionSide::Source) || (!destination && side == RegionSide::Destination)) {
                continue;
            }
            const Jmos_Region* region = destination ? model.PieceDestinationRegion(i) : model.PieceSourceRegion(i);
            // Tested before Geometry, which would turn a region without polygons into an empty
            // MultiPolygon.
            if (region == nullptr || RegionPolygons(region).empty()) {
                continue;
            }
            const char* sideName = destination ? "destination" : "source";
            features.push_back({{"type", "Feature"},
                                {"properties", {{"piece", i}, {"side", sideName}, {"kind", kind}}},
                                {"geometry", Geometry(region, i, sideName)}});
        }
    }
    nlohmann::json collection{{"type", "FeatureCollection"}};
    // Without a CRS the member is left out rather than written with an empty name.
    if (!collectionCrs.empty()) {
        collection["crs"] = {{"type", "name"}, {"properties", {{"name", CrsUrn(collectionCrs)}}}};
    }
    collection["features"] = std::move(features);
    return collection.dump() + "\n";
}

// Keeps the default from throwing over CRSs: Both is chosen under the same SameCrs test that
// CollectionCrs applies.
RegionSide DefaultRegionSide(const ModelCrs& crs)
{
    return SameCrs(crs.input, crs.output) ? RegionSide::Both : RegionSide::Destination;
}

} // namespace piecewise::kit
