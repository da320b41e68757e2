// pwxform export-geojson: the pieces' regions for a GIS.
#include <map>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "OutputTarget.h"
#include "formats/GeoJsonExport.h"
#include "model/ModelFile.h"

namespace pwx {

using namespace piecewise::kit;

void AddExportGeoJsonCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        std::string output;
        RegionSide side = RegionSide::Both;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "export-geojson", "Write the pieces' source and destination regions as a GeoJSON FeatureCollection "
                          "(properties: piece, side, kind; the side's CRS as its crs member)");
    command->add_option("MODEL", options->model, "Model file")->required();
    command->add_option("-o,--output", options->output, "File to write (default: stdout)");
    std::map<std::string, RegionSide> sides{
        {"source", RegionSide::Source}, {"destination", RegionSide::Destination}, {"both", RegionSide::Both}};
    command->add_option("--side", options->side, "Which regions: source, destination or both")
        ->transform(CLI::CheckedTransformer(sides, CLI::ignore_case))
        ->default_str("both");
    command->callback([options]() {
        StoredModel model = LoadModelFile(options->model);
        WriteOutput(options->output, ModelToGeoJson(*model.xform, options->side, model.crs));
    });
}

} // namespace pwx
