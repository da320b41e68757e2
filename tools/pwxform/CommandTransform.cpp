// pwxform transform: points on stdin through the model, to stdout.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "piecewise/kit/Inversion.h"
#include "piecewise/kit/Model.h"
#include "PointStream.h"
#include "StandardOutput.h"

namespace pwx {

using namespace piecewise::kit;

// Registers the command and leaves the work to a callback: load the model, replace it by its
// inverse if asked, then stream the points and finish stdout. The callback's copy of the shared
// pointer keeps the option storage alive after this function returns, when the parser still has to
// write into it.
void AddTransformCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        bool inverse = false;
        bool strict = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "transform", "Map \"x y [rest]\" lines from stdin to \"X Y [rest]\" on stdout (shortest round-trip numbers; "
                     "blank and # lines pass through)");
    command->add_option("-m,--model", options->model, "Model file")->required();
    command->add_flag("--inverse", options->inverse, "Invert the model first (map destination to source)");
    command->add_flag("--strict", options->strict,
                      "Stop with an error at a point that has no image (outside every "
                      "piece of a model made with --outside none)");
    command->callback([options]() {
        Model model = Model::Load(options->model);
        if (options->inverse) {
            Inversion inverse = InverseOf(model, options->model);
            if (!inverse.note.empty()) {
                // Goes to stderr so that the note cannot mix with the points on stdout.
                std::fprintf(stderr, "pwxform: note: %s\n", inverse.note.c_str());
            }
            model = std::move(inverse.model);
        }
        // Comes before the first read of std::cin, because the effect of this call is
        // implementation-defined once input or output has taken place.
        std::ios::sync_with_stdio(false);
        // Typed points are answered line by line; piped ones go through in batches.
        bool typed = isatty(STDIN_FILENO) == 1;
        TransformStream(model, std::cin, std::cout, "stdin", typed ? 1 : 4096, "stdout", options->strict);
        FinishStdout();
    });
}

} // namespace pwx
