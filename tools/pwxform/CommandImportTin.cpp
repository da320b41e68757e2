// pwxform import-tin: a triangulation file (PROJ tinshift JSON) into a model file.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "formats/TinImport.h"
#include "model/ModelFile.h"
#include "piecewise/kit/Error.h"
#include "text/CountText.h"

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
                         "Outside the triangles: nearest-side (the affine of the triangle of the nearest hull edge, "
                         "at any distance), nearest-centroid (pieces beyond the hull carrying the affine of the "
                         "triangle whose centroid is nearest), default (piece 0), none (no image: nan nan); without it "
                         "the file's fallback_strategy, none when it has none, default when --default is given")
            ->transform(CLI::CheckedTransformer(OutsideKindNames(), CLI::ignore_case));
    CLI::Option* margin = command
                              ->add_option("--margin", options->margin,
                                           "How far the nearest-centroid pieces reach beyond the hull (default: the "
                                           "diagonal of the vertices' extent); nearest-side reaches any distance")
                              ->check(CLI::PositiveNumber);
    CLI::Option* defaultKind = command->get_option("--default");
    command->callback([options, outside, defaultKind, margin]() {
        std::optional<OutsideKind> chosen;
        if (outside->count() > 0) {
            chosen = options->outside;
        } else if (defaultKind->count() > 0) {
            chosen = OutsideKind::Default;
        }
        CheckTinChoices(chosen, defaultKind->count() > 0, margin->count() > 0, "--");
        // Without --default, nothing beyond the file's own fallback has a value.
        TinData data = ReadTinFile(options->input);
        OutsideKind used = chosen.value_or(OutsideOfFile(data));
        CheckTinChoices(used, false, margin->count() > 0, "--");
        DefaultKind kind = defaultKind->count() > 0 || used == OutsideKind::Default ? options->kind : DefaultKind::None;
        TinImport imported =
            ImportTinData(std::move(data), options->input, kind, OutsideOptions{used, options->margin});
        for (const std::string& note : imported.data.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        StoreModel(*imported.built.model, options->output, imported.data.crs);
        const TinData& read = imported.data;
        std::string pieceZero = used == OutsideKind::NearestSide
                                    ? "none, nearest side outside: the triangle of the nearest hull edge"
                                    : DefaultKindName(used == OutsideKind::None ? DefaultKind::None : kind);
        if (imported.built.outsidePieces > 0) {
            pieceZero += ", " + std::to_string(imported.built.outsidePieces) + " " + OutsideKindName(used) +
                         " pieces beyond the hull";
        }
        std::printf("%s, %s: %s (piece 0 %s) written to %s\n",
                    Counted(static_cast<int64_t>(read.vertices.size()), "vertex", "vertices").c_str(),
                    Counted(static_cast<int64_t>(read.triangles.size()), "triangle", "triangles").c_str(),
                    Counted(imported.built.model->PieceCount(), "piece", "pieces").c_str(), pieceZero.c_str(),
                    options->output.c_str());
    });
}

} // namespace pwx
