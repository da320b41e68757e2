// pwxform export-svg: a picture of the source and destination pieces side by side.
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "OutputTarget.h"
#include "piecewise/kit/Export.h"
#include "piecewise/kit/Model.h"

namespace pwx {

using namespace piecewise::kit;

// Loads, draws and writes in one expression. The loaded model is a temporary that lives until that
// expression ends, so it is still there while ToSvg reads it.
void AddExportSvgCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        std::string output;
        int panel = 480;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("export-svg", "Draw the source pieces and their destination pieces side "
                                                         "by side as SVG");
    command->add_option("MODEL", options->model, "Model file")->required();
    command->add_option("-o,--output", options->output, "File to write (default: stdout)");
    // Both bounds are accepted, and a size outside 64 to 8192 is refused during parsing, before
    // the model is loaded. The help shows the 480 set in Options.
    command->add_option("--panel", options->panel, "Size of each of the two panels in pixels")
        ->check(CLI::Range(64, 8192))
        ->capture_default_str();
    command->callback(
        [options]() { WriteOutput(options->output, ToSvg(Model::Load(options->model), options->panel)); });
}

} // namespace pwx
