// pwxform info: what a model file holds.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>

#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/NumberText.h"
#include "piecewise/PiecewiseXForm.h"

namespace pwx {

using namespace piecewise::kit;

namespace {

// One entry for each step of the transform, in step order. Set 0 gives the forward coefficients
// and set 1 the inverse ones, as the callback uses them. A step that has none in that set becomes
// null, so the positions still match the steps.
nlohmann::json Coefficients(const jxfr_XForm* xform, int32_t set)
{
    nlohmann::json steps = nlohmann::json::array();
    for (int32_t s = 0; s < jxfr_XFormStepCount(xform); ++s) {
        int32_t count = 0;
        // The call returns a pointer and fills in the count; the values are copied into a vector,
        // which the JSON then takes as an array.
        const double* values = jxfr_XFormStepCoefficients(xform, s, set, &count);
        steps.push_back(values == nullptr ? nlohmann::json()
                                          : nlohmann::json(std::vector<double>(values, values + count)));
    }
    return steps;
}

nlohmann::json ExtentJson(const Extent& e)
{
    // Four numbers in braces make a JSON array in the order minX, minY, maxX, maxY. An empty
    // extent becomes null, so its meaningless numbers are not printed.
    return e.empty ? nlohmann::json() : nlohmann::json{e.minX, e.minY, e.maxX, e.maxY};
}

std::string ExtentText(const Extent& e)
{
    if (e.empty) {
        return "none";
    }
    return ShortestText(e.minX) + " " + ShortestText(e.minY) + " to " + ShortestText(e.maxX) + " " +
           ShortestText(e.maxY);
}

// The definition as the model file holds it, for programs to hand to GDAL.
nlohmann::json CrsJson(const std::string& crs)
{
    return crs.empty() ? nlohmann::json() : nlohmann::json(crs);
}

// For people: the title instead of the full definition that CrsJson gives, and "none" where that
// gives null.
std::string CrsText(const std::string& crs)
{
    return crs.empty() ? "none" : CrsTitle(crs);
}

} // namespace

// The callback gathers all figures once and then prints them either as JSON or as text, so the two
// forms agree. A new figure has to be added to both branches.
void AddInfoCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("info", "Describe a model: pieces, their kinds, extents, the default piece");
    command->add_option("MODEL", options->model, "Model file")->required();
    command->add_flag("--json", options->json, "Print JSON instead of text");
    command->callback([options]() {
        const Model stored = Model::Load(options->model);
        // This pointer, the CRS reference and the fallback piece below all refer to what the
        // stored model holds, so it has to stay in scope until the printing is done.
        const PiecewiseXForm* model = &stored.XForm();
        const ModelCrs& crs = stored.Crs();
        const std::vector<Piece> pieces = stored.Pieces();
        std::map<std::string, int32_t> kinds;
        int32_t withoutRegion = 0;
        // Starts at 1 because piece 0 is the default and is reported by itself. A piece without a
        // source region is counted under its kind as well as in withoutRegion, so that figure is a
        // part of the kinds' total and not an addition to it.
        for (size_t i = 1; i < pieces.size(); ++i) {
            ++kinds[pieces[i].kind];
            withoutRegion += model->PieceSourceRegion(static_cast<int32_t>(i)) == nullptr ? 1 : 0;
        }
        const jxfr_XForm* fallback = model->PieceXForm(0);
        // Relies on the model having a piece 0. It is a reference into the pieces list, which must
        // therefore stay unchanged from here on.
        const std::string& fallbackKind = pieces[0].kind;
        // The flag chooses the side: false for the source regions, true for the destination
        // regions.
        Extent source = stored.RegionExtent(false), destination = stored.RegionExtent(true);
        if (options->json) {
            nlohmann::json j;
            j["file"] = options->model;
            j["pieces"] = model->PieceCount();
            // The map becomes an object from kind to count, such as {"affine": 3, "poly2": 1},
            // sorted by kind. With no piece beyond the default it is an empty object.
            j["piece_kinds"] = kinds;
            j["pieces_without_region"] = withoutRegion;
            j["default"] = {{"kind", fallbackKind},
                            {"coefficients", Coefficients(fallback, 0)},
                            {"inverse_coefficients", Coefficients(fallback, 1)}};
            j["source_extent"] = ExtentJson(source);
            j["destination_extent"] = ExtentJson(destination);
            j["input_crs"] = CrsJson(crs.input);
            j["output_crs"] = CrsJson(crs.output);
            std::printf("%s\n", j.dump(2).c_str());
            return;
        }
        std::printf("model:              %s\n", options->model.c_str());
        std::printf("pieces:             %d (piece 0 is the default)\n", model->PieceCount());
        std::printf("default piece:      %s\n", fallbackKind.c_str());
        for (const auto& [kind, count] : kinds) {
            std::printf("pieces 1 onwards:   %d %s\n", count, kind.c_str());
        }
        if (withoutRegion > 0) {
            std::printf("without a region:   %d (they never take a point)\n", withoutRegion);
        }
        std::printf("source extent:      %s\n", ExtentText(source).c_str());
        std::printf("destination extent: %s\n", ExtentText(destination).c_str());
        // If either side has a CRS both lines are printed, and the missing one reads "none". The
        // JSON form has both keys in any case, with null for a missing one.
        if (!crs.input.empty() || !crs.output.empty()) {
            std::printf("input CRS:          %s\n", CrsText(crs.input).c_str());
            std::printf("output CRS:         %s\n", CrsText(crs.output).c_str());
        }
    });
}

} // namespace pwx
