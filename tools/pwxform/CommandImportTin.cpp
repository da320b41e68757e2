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

// The file itself may say what happens outside its triangles, so the callback passes on only the
// choices that were given and leaves the rest unset for ImportTriangulation to settle. It reports
// from the returned import, not from the options, because the outcome may have come from the file.
void AddImportTinCommand(CLI::App& app)
{
    struct Options {
        std::string input;
        std::string output;
        // These starting values are not passed on by themselves: the callback copies kind, outside
        // and margin only when their options were given.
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
    // It has no default_str, unlike --default, because no single word is the default: the file's
    // fallback strategy and --default both bear on it.
    CLI::Option* outside =
        command
            ->add_option("--outside", options->outside,
                         "Outside the triangles: nearest-side (the affine of the triangle of the nearest hull edge, "
                         "at any distance), nearest-centroid (pieces beyond the hull carrying the affine of the "
                         "triangle whose centroid is nearest), default (piece 0), none (no image: nan nan); without it "
                         "the file's fallback_strategy, none when it has none, default when --default is given")
            ->transform(CLI::CheckedTransformer(OutsideKindNames(), CLI::ignore_case));
    CLI::Option* margin = command
        ->add_option("--margin", options->margin,
                     "How far the nearest-centroid pieces reach beyond the hull (default: the diagonal of the "
                     "vertices' extent); nearest-side reaches any distance")
        ->check(CLI::PositiveNumber);
    // The option is looked up by name because the chain above does not keep its pointer.
    // get_option throws for an unknown name, so the two spellings have to stay the same.
    CLI::Option* defaultKind = command->get_option("--default");
    command->callback([options, outside, defaultKind, margin]() {
        // Refused only when both were given on the command line. With --default alone the outside
        // kind stays unset, and a file without a fallback strategy is no conflict.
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
        if (margin->count() > 0) {
            choices.margin = options->margin;
        }
        // The options are checked before the import, so a bad choice is reported without reading
        // the file.
        CheckTriangulationOptions(choices, "--");
        TriangulationImport imported = ImportTriangulation(options->input, choices);
        for (const std::string& note : imported.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        imported.model.Store(options->output);
        // With the nearest side rule, points outside take the affine of a triangle and not piece
        // 0's, so the report names the rule in place of a kind.
        std::string pieceZero = imported.outside == OutsideKind::NearestSide
                                    ? "none, nearest side outside: the triangle of the nearest hull edge"
                                    : DefaultKindName(imported.pieceZero);
        // Only outside kinds that add pieces get this part: with 12 of them the text gains ", 12
        // ", the kind's name and " pieces beyond the hull". At 0 it stays as it is.
        if (imported.outsidePieces > 0) {
            pieceZero += ", " + std::to_string(imported.outsidePieces) + " " + OutsideKindName(imported.outside) +
                         " pieces beyond the hull";
        }
        // The three counts are separate figures: pieces beyond the hull add to the piece count but
        // not to the triangles read.
        std::printf("%s, %s: %s (piece 0 %s) written to %s\n", Counted(imported.vertices, "vertex", "vertices").c_str(),
                    Counted(imported.triangles, "triangle", "triangles").c_str(),
                    Counted(imported.model.PieceCount(), "piece", "pieces").c_str(), pieceZero.c_str(),
                    options->output.c_str());
    });
}

} // namespace pwx
