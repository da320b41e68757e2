// pwxform import-tin: a triangulation file (PROJ tinshift JSON) into a model file.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "formats/TinImport.h"
#include "model/ModelFile.h"
#include "text/CountText.h"

namespace pwx {

using namespace piecewise::kit;

void AddImportTinCommand(CLI::App& app) {
    struct Options {
        std::string input;
        std::string output;
        DefaultKind kind = DefaultKind::Identity;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("import-tin", "Build a model from a triangulation file (PROJ tinshift JSON, "
                                                         "format 1.0 or 1.1, horizontal components)");
    command->add_option("TIN", options->input, "Triangulation file (.json)")->required();
    command->add_option("-o,--output", options->output, "Model file to write")->required();
    command->add_option("--default", options->kind, "Piece 0, used outside every triangle: identity (points stay "
                                                    "where they are), affine or poly2 fitted over the vertices")
        ->transform(CLI::CheckedTransformer(DefaultKindNames(true, false), CLI::ignore_case))
        ->default_str("identity");
    command->callback([options]() {
        TinImport imported = ImportTinFile(options->input, options->kind);
        for (const std::string& note : imported.data.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        StoreModel(*imported.built.model, options->output);
        const TinData& data = imported.data;
        std::printf("%s, %s: %s (piece 0 %s) written to %s\n",
                    Counted(static_cast<int64_t>(data.vertices.size()), "vertex", "vertices").c_str(),
                    Counted(static_cast<int64_t>(data.triangles.size()), "triangle", "triangles").c_str(),
                    Counted(imported.built.model->PieceCount(), "piece", "pieces").c_str(), DefaultKindName(options->kind),
                    options->output.c_str());
    });
}

} // namespace pwx
