// pwxform fit: a model from control points.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "fit/ControlPointFit.h"
#include "model/ModelFile.h"
#include "text/NumberText.h"

namespace pwx {

using namespace piecewise::kit;

void AddFitCommand(CLI::App& app) {
    struct Options {
        std::string input;
        std::string output;
        DefaultKind kind = DefaultKind::Affine;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "fit", "Fit a model to control points: exact affines on the Delaunay triangles of the source points, and a "
               "least squares default piece for everywhere else");
    command->add_option("GCPS", options->input, "Control points: \"x y X Y\" lines, or a QGIS .points file")->required();
    command->add_option("-o,--output", options->output, "Model file to write")->required();
    command->add_option("--default", options->kind, "Piece 0: affine, poly2 or poly3 (its inverse fitted the other way)")
        ->transform(CLI::CheckedTransformer(DefaultKindNames(false, true), CLI::ignore_case))
        ->default_str("affine");
    command->callback([options]() {
        ControlPoints points = ReadControlPoints(options->input);
        BuiltModel built = FitControlPoints(points, options->kind, options->input);
        for (const std::string& note : points.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        for (const Triangle& t : built.folded) {
            std::fprintf(stderr, "pwxform: warning: the image of the triangle of lines %lld, %lld, %lld is folded over\n",
                         static_cast<long long>(points.lines[t[0]]), static_cast<long long>(points.lines[t[1]]),
                         static_cast<long long>(points.lines[t[2]]));
        }
        for (const Triangle& t : built.degenerate) {
            std::fprintf(stderr, "pwxform: warning: the image of the triangle of lines %lld, %lld, %lld has no area; "
                                 "the default piece covers it\n",
                         static_cast<long long>(points.lines[t[0]]), static_cast<long long>(points.lines[t[1]]),
                         static_cast<long long>(points.lines[t[2]]));
        }
        StoreModel(*built.model, options->output);
        std::printf("%swritten to %s\n", DescribeFit(built, points, options->kind).c_str(), options->output.c_str());
    });
}

} // namespace pwx
