// pwxform invert: the model that maps the other way.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "model/ModelFile.h"
#include "model/ModelInverse.h"
#include "text/CountText.h"

namespace pwx {

using namespace piecewise::kit;

// Registers the subcommand; its work waits in the callback, which runs when CLI11 has parsed the
// arguments. The path is load, invert in place, store.
void AddInvertCommand(CLI::App& app)
{
    struct Options {
        std::string input;
        std::string output;
    };
    // The parser writes into these fields after this function has returned, so the callback's copy
    // of the shared pointer keeps them alive.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("invert", "Write the inverse of a model: every piece inverted, source and "
                                                     "destination regions swapped");
    command->add_option("MODEL", options->input, "Model file")->required();
    command->add_option("-o,--output", options->output, "Model file to write")->required();
    command->callback([options]() {
        // Loaded with its CRS pair, which has to be swapped along with the regions when the
        // inverse is stored.
        StoredModel stored = LoadModelFile(options->input);
        PiecewiseXForm* model = stored.xform.get();
        std::string note = LeftOutNote(InvertModel(*model, options->input));
        if (!note.empty()) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        StoreModel(*model, options->output, stored.crs.Swapped());
        // Counted after the inversion, so left-out pieces are missing: 10 pieces with 2 left out
        // print as "8 pieces".
        std::printf("inverse of %s (%s) written to %s\n", options->input.c_str(),
                    Counted(model->PieceCount(), "piece", "pieces").c_str(), options->output.c_str());
    });
}

} // namespace pwx
