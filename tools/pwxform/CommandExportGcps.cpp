// pwxform export-gcps: the model's control points as GDAL GCPs on a copy of its raster.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "piecewise/kit/Export.h"
#include "piecewise/kit/Model.h"

namespace pwx {

using namespace piecewise::kit;

// The callback loads the model, settles the output format and leaves the writing to
// WriteGcpRaster. The format option stays empty when it is not given, which is how the callback
// knows that it has to choose from the output's name.
void AddExportGcpsCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        std::string raster;
        std::string output;
        std::string format;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "export-gcps", "Write the model's control points (its triangles' corners) as GDAL GCPs with its CRS on a copy "
                       "of the raster, for comparing with gdalwarp; GDAL re-fits them, so it will not reproduce the "
                       "model exactly");
    command->add_option("MODEL", options->model, "Model file")->required();
    command->add_option("--raster", options->raster, "The raster the model's source side is the pixels of")->required();
    command->add_option("-o,--output", options->output, "File to write (.vrt, or .tif with -of GTiff)")->required();
    command->add_option(
        "--of", options->format,
        "GDAL format, spelled -of as gdalwarp does: VRT (default, refers to the raster) or GTiff (default for .tif)");
    command->callback([options]() {
        Model model = Model::Load(options->model);
        std::string format = options->format;
        // A format that was given is passed on as spelled. Otherwise "Map.TIF" is compared as
        // "map.tif" and gives GTiff, while a name with another ending gives VRT. Only the copy is
        // lowered; the file is written under the name as typed.
        if (format.empty()) {
            std::string lower = options->output;
            for (char& c : lower) {
                // tolower is undefined for negative values, which a plain char can hold for bytes
                // beyond ASCII, hence the cast to unsigned char first.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            format = lower.ends_with(".tif") || lower.ends_with(".tiff") ? "GTiff" : "VRT";
        }
        int64_t written = WriteGcpRaster(model, options->raster, options->output, format);
        std::printf("%lld GCPs written to %s\n", static_cast<long long>(written), options->output.c_str());
        // The note goes to stderr, so stdout carries just the result line.
        std::fprintf(stderr, "pwxform: note: GDAL re-fits GCPs when it warps (a polynomial, or -tps), so its result "
                             "is near the model's but not the same\n");
    });
}

} // namespace pwx
