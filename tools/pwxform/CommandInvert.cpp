// pwxform invert: the model that maps the other way.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "CountText.h"
#include "piecewise/kit/Inversion.h"
#include "piecewise/kit/Model.h"

namespace pwx {

using namespace piecewise::kit;

// The inverse is complete in memory before Store is called, so a model that InverseOf refuses with
// an exception leaves no output behind. The input's path goes along with the loaded model as the
// second argument.
void AddInvertCommand(CLI::App& app)
{
    struct Options {
        std::string input;
        std::string output;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("invert", "Write the inverse of a model: every piece inverted, source and "
                                                     "destination regions swapped");
    command->add_option("MODEL", options->input, "Model file")->required();
    command->add_option("-o,--output", options->output, "Model file to write")->required();
    command->callback([options]() {
        Inversion inverse = InverseOf(Model::Load(options->input), options->input);
        // The note is empty when there is nothing to tell. It goes to stderr, apart from the
        // result line.
        if (!inverse.note.empty()) {
            std::fprintf(stderr, "pwxform: note: %s\n", inverse.note.c_str());
        }
        inverse.model.Store(options->output);
        // The count is taken from the inverse and not from the input model, so it describes the
        // file just written.
        std::printf("inverse of %s (%s) written to %s\n", options->input.c_str(),
                    Counted(inverse.model.PieceCount(), "piece", "pieces").c_str(), options->output.c_str());
    });
}

} // namespace pwx
