// pwxform import-tin: a triangulation file (PROJ tinshift JSON) into a model file.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "CountText.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Import.h"

namespace pwx {

using namespace piecewise::kit;

void AddImportTinCommand(CLI::App& app)
{
    struct Options {
        std::string input;
        std::string output;
        DefaultKind kind = DefaultKind::Identity;
        OutsideKind outside = OutsideKind::None;
        double margin = 0.0;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("import-tin", "Build a model from a triangulation file (PROJ tinshift JSON, "
                                                         "format 1.0 or 1.1, horizontal components)");
    command->add_option("TIN", options->input, "Triangulation file (.json)")->required();
    command->add_option("-o,--output", options->output, "Model file to write")->required();
    command
        ->add_option("--default", options->kind,
                     "Piece 0, used outside every triangle: identity (points stay "
                     "where they are), affine or poly2 fitted over the vertices")
        ->transform(CLI::CheckedTransformer(DefaultKindNames(true, false), CLI::ignore_case))
        ->default_str("identity");
    CLI::Option* outside =
        command
            ->add_option("--outside", options->outside,
                         "Outside the triangles: nearest-side or nearest-centroid (pieces beyond the hull carrying "
                         "the nearest triangle's affine), default (piece 0), none (no image: nan nan); without it "
                         "the file's fallback_strategy, none when it has none, default when --default is given")
            ->transform(CLI::CheckedTransformer(OutsideKindNames(), CLI::ignore_case));
    command
        ->add_option("--margin", options->margin,
                     "How far the nearest-side and nearest-centroid pieces reach "
                     "beyond the hull (default: the diagonal of the vertices' extent)")
        ->check(CLI::PositiveNumber);
    CLI::Option* defaultKind = command->get_option("--default");
    command->callback([options, outside, defaultKind]() {
        if (outside->count() > 0 && options->outside == OutsideKind::None && defaultKind->count() > 0) {
            throw Error("--default has no use with --outside none: no point goes through piece 0's transform");
        }
        TriangulationOptions choices;
        if (defaultKind->count() > 0) {
            choices.kind = options->kind;
        }
        if (outside->count() > 0) {
            choices.outside = options->outside;
        }
        if (options->margin > 0) {
            choices.margin = options->margin;
        }
        TriangulationImport imported = ImportTriangulation(options->input, choices);
        for (const std::string& note : imported.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        imported.model.Store(options->output);
        std::string pieceZero = DefaultKindName(imported.pieceZero);
        if (imported.outsidePieces > 0) {
            pieceZero += ", " + std::to_string(imported.outsidePieces) + " " + OutsideKindName(imported.outside) +
                         " pieces beyond the hull";
        }
        std::printf("%s, %s: %s (piece 0 %s) written to %s\n", Counted(imported.vertices, "vertex", "vertices").c_str(),
                    Counted(imported.triangles, "triangle", "triangles").c_str(),
                    Counted(imported.model.PieceCount(), "piece", "pieces").c_str(), pieceZero.c_str(),
                    options->output.c_str());
    });
}

} // namespace pwx
