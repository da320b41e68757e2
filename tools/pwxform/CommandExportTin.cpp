// pwxform export-tin: the model's triangles as a triangulation file that PROJ's tinshift runs.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "CountText.h"
#include "OutputTarget.h"
#include "piecewise/kit/Export.h"
#include "piecewise/kit/Model.h"

namespace pwx {

using namespace piecewise::kit;

// Most options are written straight into the TinExportOptions that the callback hands to
// ToTriangulation. The name is kept apart, because its default comes from the model's path, which
// is known only once the command line has been parsed.
void AddExportTinCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        std::string output;
        TinExportOptions tin;
        std::string name;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "export-tin", "Write the model's triangles as a triangulation file (PROJ tinshift JSON) that gives the "
                      "model's answers: refused for pieces that are not triangles with affines and for overlaps");
    command->add_option("MODEL", options->model, "Model file")->required();
    command->add_option("-o,--output", options->output, "File to write (default: stdout)");
    command->add_flag("--drop-default", options->tin.dropDefault,
                      "Leave out a piece 0 or skirt that maps points outside the triangles (the file has no "
                      "equivalent): points outside then have no image");
    command->add_option("--name", options->name, "The file's name member (default: the model file's name)");
    command->add_option("--data-version", options->tin.version, "The file's version member")->capture_default_str();
    command->add_option("--publication-date", options->tin.publicationDate,
                        "The file's publication_date (default: today, as 2026-01-31T00:00:00Z)");
    command->add_option("--license", options->tin.license, "The file's license member")->capture_default_str();
    command->add_option("--description", options->tin.description,
                        "The file's description (default: how many triangles were written)");
    command->callback([options]() {
        Model model = Model::Load(options->model);
        // The stem drops the folders and the last extension only: maps/area.v2.pwm gives the name
        // area.v2.
        options->tin.name =
            options->name.empty() ? std::filesystem::path(options->model).stem().string() : options->name;
        // The whole text is made before the output is touched, so a model that is refused with an
        // exception leaves an existing output file as it was.
        TinExport written = ToTriangulation(model, options->tin);
        // The notes go to stderr because stdout may be carrying the JSON.
        for (const std::string& note : written.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        WriteOutput(options->output, written.json);
        // Without an output file the JSON has just gone to stdout, and a summary line after it
        // would spoil it for a program reading it.
        if (!options->output.empty()) {
            std::printf("%s, %s (fallback %s) written to %s\n", Counted(written.vertices, "vertex", "vertices").c_str(),
                        Counted(written.triangles, "triangle", "triangles").c_str(),
                        written.fallback.empty() ? "none: format 1.0" : written.fallback.c_str(),
                        options->output.c_str());
        }
    });
}

} // namespace pwx
