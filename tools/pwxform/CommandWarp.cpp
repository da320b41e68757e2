// pwxform warp: rectify an image through a model.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "model/ModelFile.h"
#include "piecewise/kit/Error.h"
#include "raster/WarpFiles.h"

namespace pwx {

using namespace piecewise::kit;

void AddWarpCommand(CLI::App& app) {
    struct Options {
        std::string model;
        std::string input;
        std::string output;
        std::string size;
        int32_t threads = 0;
        bool alpha = false;
        bool quiet = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "warp", "Rectify a PNG whose pixel positions are the model's input (x right, y down, (0,0) the top-left "
                "corner): writes the mapped image and a world file beside it");
    command->add_option("-m,--model", options->model, "Model file")->required();
    command->add_option("IN", options->input, "Input PNG (8 or 16 bit; grey, grey+alpha, RGB or RGBA)")->required();
    command->add_option("OUT", options->output, "Output PNG; the world file gets the same name with .pgw")->required();
    command->add_option("--size", options->size, "Output size COLSxROWS (default: about as many pixels as the input)");
    command->add_option("--threads", options->threads,
                        "Worker threads, each with a copy of the model (default: all cores, as many as the memory takes)")
        ->check(CLI::Range(0, 1024));
    command->add_flag("--alpha", options->alpha, "Add an alpha channel to an image without one, transparent outside");
    command->add_flag("-q,--quiet", options->quiet, "No progress bar");
    command->callback([options]() {
        std::optional<Size> size;
        if (!options->size.empty()) {
            size = ParseSize(options->size, "--size");
            // What libpng writes at most on a side; the memory check takes care of the area.
            constexpr int32_t kMostPngSide = 1000000;
            if (size->columns > kMostPngSide || size->rows > kMostPngSide) {
                throw Error("--size " + options->size + ": a PNG side has at most " + std::to_string(kMostPngSide) +
                                " pixels");
            }
        }
        std::unique_ptr<PiecewiseXForm> model = LoadModel(options->model);
        WarpSummary summary = WarpFile(*model, options->input, options->output, size, options->threads, options->alpha,
                                       !options->quiet);
        std::printf("%s written to %s, world file %s\n", DescribeRaster(summary.output).c_str(), options->output.c_str(),
                    summary.worldFile.c_str());
    });
}

} // namespace pwx
