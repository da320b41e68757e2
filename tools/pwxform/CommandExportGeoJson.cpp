// pwxform export-geojson: the pieces' regions for a GIS.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "OutputTarget.h"
#include "piecewise/kit/Export.h"
#include "piecewise/kit/Model.h"

namespace pwx {

using namespace piecewise::kit;

// The region side can be settled only after parsing: its default depends on the CRSs in the model,
// so the callback loads the model first and then picks the side.
void AddExportGeoJsonCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        std::string output;
        // Empty means that --side was not given, which differs from a given "both": the callback
        // asks DefaultRegionSide only in the first case.
        std::optional<RegionSide> side;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "export-geojson", "Write the pieces' source and destination regions as a GeoJSON FeatureCollection "
                          "(properties: piece, side, kind; the side's CRS as its crs member)");
    command->add_option("MODEL", options->model, "Model file")->required();
    command->add_option("-o,--output", options->output, "File to write (default: stdout)");
    std::map<std::string, RegionSide> sides{
        {"source", RegionSide::Source}, {"destination", RegionSide::Destination}, {"both", RegionSide::Both}};
    command
        ->add_option("--side", options->side,
                     "Which regions: source, destination or both (default: both when the sides share a CRS or "
                     "neither has one, else destination)")
        ->transform(CLI::CheckedTransformer(sides, CLI::ignore_case));
    command->callback([options]() {
        Model model = Model::Load(options->model);
        RegionSide side = options->side.value_or(DefaultRegionSide(model));
        // The note is for a reader who did not choose a side and gets one of the two. With an
        // explicit --side nothing is said.
        if (!options->side && side != RegionSide::Both) {
            std::fprintf(stderr, "pwxform: note: the destination regions only, as the source side is in another "
                                 "CRS (--side source for those)\n");
        }
        // The GeoJSON may itself go to stdout, which is why the note above is sent to stderr.
        WriteOutput(options->output, ToGeoJson(model, side));
    });
}

} // namespace pwx
