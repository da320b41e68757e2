// pwxform warp-vector: vector layers through a model, on OGR, every segment split where it
// crosses a piece boundary.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/VectorWarp.h"

namespace pwx {

using namespace piecewise::kit;

namespace {

// Spelled as ogr2ogr's, with one dash; the parser takes long names with two.
const char* const kOgrStyleNames[] = {"-nln", "-lco", "-dsco", "-where", "-select", "-skipfailures", "-overwrite"};

// Returns the non-empty items in order, so "a,,b," gives "a" and "b", and an empty text gives an
// empty list. Blanks are kept: "a, b" yields " b" as its second item.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    // The bound includes text.size() because a comma at the end puts start exactly there. For "a,"
    // the second round starts at 2, finds no comma, drops the empty item and leaves the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            items.push_back(item);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

} // namespace

// An argument of warp-vector as the parser takes it: ogr2ogr's one-dash names with two dashes.
std::string VectorStyleArgument(const std::string& argument)
{
    // Only a whole match is rewritten, "-nln" to "--nln". Everything else comes back as it was,
    // which matters because ParserArguments also sends file names, layer names and option values
    // through here.
    for (const char* name : kOgrStyleNames) {
        if (argument == name) {
            return std::string("-") + name;
        }
    }
    return argument;
}

// Parses most options straight into a request in shared storage. The callback then completes a
// copy of it, checks the tolerance, loads the model, maps the layers and prints one line for each
// layer and one for the output.
void AddWarpVectorCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        VectorWarpRequest request;
        // Kept as typed until the callback splits it into the request's field list.
        std::string select;
        bool noSplit = false;
    };
    auto options = std::make_shared<Options>();
    VectorWarpRequest& r = options->request;
    CLI::App* command = app.add_subcommand(
        "warp-vector", "Map vector layers through the model, on OGR: any vector source OGR reads in, any OGR format "
                       "out; every segment is split where it crosses a piece boundary, so lines follow the model");
    command->add_option("-m,--model", options->model, "Model file")->required();
    command->add_option("IN", r.input, "Input vector dataset (anything OGR reads)")->required();
    command->add_option("OUT", r.output, "Output dataset; the format from its extension unless -f names it")
        ->required();
    // Declared after IN and OUT because positionals are filled in order: the first two names are
    // the datasets, and the ones after them are layers.
    command->add_option("LAYERS", r.layers, "Layers to map (default: every layer)");
    command->add_option("-f", r.format, "OGR driver short name (GPKG, \"ESRI Shapefile\", GeoJSON, ...)");
    command->add_option("--nln", r.newLayerName, "Name of the output layer (one layer only)");
    command->add_option("--lco", r.layerOptions, "Layer creation option NAME=VALUE (repeatable)");
    command->add_option("--dsco", r.datasetOptions, "Dataset creation option NAME=VALUE (repeatable)");
    command->add_option("--where", r.where, "Attribute filter, as OGR's SQL WHERE");
    command->add_option("--select", options->select, "Fields to keep, comma-separated (default: all)");
    command->add_flag("--skipfailures", r.skipFailures,
                      "Drop a feature with a point that has no image (counted), instead of failing");
    command->add_flag("--overwrite", r.overwrite, "Replace OUT when it exists");
    command->add_flag("--inverse", r.split.inverse, "Through the inverse of the model");
    command->add_flag("--no-split", options->noSplit, "Map the vertices alone, without splitting segments");
    command->add_option("--tolerance", r.split.tolerance,
                        "Where a piece bends lines: the largest distance from the true image, in target units "
                        "(default: 1e-6 of the target extent's diagonal)");
    command->add_option("--crs,--t_srs", r.crs,
                        "The output's CRS (EPSG:3067, WKT, PROJ string; default: the model's output CRS)");
    command->callback([options]() {
        VectorWarpRequest request = options->request;
        request.selectFields = SplitCommas(options->select);
        // The flag is worded as a negative and the request as a positive, hence the inversion;
        // without --no-split, segments are split.
        request.split.split = !options->noSplit;
        // Written as a negated comparison so that NaN fails along with negative values. The check
        // comes before the model is loaded and the output is touched, so a bad value costs
        // nothing.
        if (!(request.split.tolerance >= 0)) {
            throw Error("--tolerance: give a positive distance in target units");
        }
        Model model = Model::Load(options->model);
        // The counts are printed only after this call returns; if it throws, no layer line reaches
        // stdout.
        VectorWarpSummary summary = WarpVector(model, request);
        for (const std::string& note : summary.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        for (const VectorLayerSummary& layer : summary.layers) {
            // The casts make the arguments match %lld whatever integer type the summary uses. The
            // parts below are added only for counts above zero, as in "layer roads: 5 features, 2
            // skipped without an image".
            std::printf("layer %s: %lld feature%s", layer.name.c_str(), static_cast<long long>(layer.features),
                        layer.features == 1 ? "" : "s");
            if (layer.skipped > 0) {
                std::printf(", %lld skipped without an image", static_cast<long long>(layer.skipped));
            }
            if (layer.madeInvalid > 0) {
                std::printf(", %lld made invalid by the mapping (a folded or flat piece)",
                            static_cast<long long>(layer.madeInvalid));
            }
            if (layer.linearised > 0) {
                std::printf(", %lld with curves made into lines", static_cast<long long>(layer.linearised));
            }
            std::printf("\n");
        }
        // Takes the driver from the summary, since the request's format may have been left for the
        // extension to decide.
        std::printf("written to %s (%s)\n", request.output.c_str(), summary.driver.c_str());
    });
}

} // namespace pwx
