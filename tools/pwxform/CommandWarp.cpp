// pwxform warp: rectify a raster through a model, on GDAL's warper.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <cpl_conv.h>
#include <gdal.h>

#include "ArgumentText.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/GdalWarp.h"
#include "piecewise/kit/Model.h"
#include "ProgressBar.h"

namespace pwx {

using namespace piecewise::kit;

namespace {

// "500", "500MB", "2G" or "25%" of the machine's memory, as gdalwarp's -wm.
double WorkingMemory(const std::string& text)
{
    // strtod leaves end at the first character it did not use, so what follows the number is the
    // unit: "2G" gives 2 and "G". If no number was read, end stays at the start of the text.
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    std::string unit = end != nullptr ? end : "";
    double bytes = -1;
    // The negated comparison turns away NaN along with zero and negative values.
    if (end == text.c_str() || !(value > 0)) {
        bytes = -1;
    } else if (unit.empty()) {
        // 500 becomes 524288000 bytes, while 10000 and above are taken as bytes already. The cut
        // applies to a bare number alone: 20000MB is still megabytes.
        bytes = value < 10000 ? value * 1024 * 1024 : value; // small numbers are megabytes
    } else if (unit == "MB" || unit == "M") {
        bytes = value * 1024 * 1024;
    } else if (unit == "GB" || unit == "G") {
        bytes = value * 1024 * 1024 * 1024;
    }
    // Also catches a unit that matched no branch, since bytes then keeps its starting -1. The
    // units are case-sensitive, so "2g" ends here.
    if (!(bytes > 0)) {
        throw Error("-wm " + text + ": give the working memory in MB (a number, or with MB or GB)");
    }
    return bytes;
}

// warp's options are spelled as gdalwarp's, with one dash; the parser takes long names with two.
const char* const kGdalStyleNames[] = {"-of",        "-co",        "-ot",       "-tr", "-te", "-ts",    "-tap",
                                       "-srcnodata", "-dstnodata", "-dstalpha", "-wm", "-et", "-t_srs", "-a_srs", "-multi"};

// The warp's own name for the option a kit error is about.
const char* FlagOf(WarpOption option)
{
    // There is no default case: a value outside the cases leaves the switch and gets "warp" below.
    // The result opens an error message, so the strings follow the spelling a user types.
    switch (option) {
    case WarpOption::Format:
        return "-of";
    case WarpOption::OutputType:
        return "-ot";
    case WarpOption::Resampling:
        return "-r";
    case WarpOption::Resolution:
        return "-tr";
    case WarpOption::Extent:
        return "-te";
    case WarpOption::Size:
        return "-ts";
    case WarpOption::TargetAligned:
        return "-tap";
    case WarpOption::SourceNodata:
        return "-srcnodata";
    case WarpOption::DestinationNodata:
        return "-dstnodata";
    case WarpOption::WorkingMemory:
        return "-wm";
    case WarpOption::Threads:
        return "--threads";
    case WarpOption::ErrorThreshold:
        return "-et";
    case WarpOption::Crs:
        return "--crs";
    case WarpOption::AssignedCrs:
        return "-a_srs";
    }
    return "warp";
}

} // namespace

// Defined in CommandWarpVector.cpp, outside its unnamed namespace so that the call below links;
// the two signatures have to stay the same.
std::string VectorStyleArgument(const std::string& argument);

// The arguments after the program name, last first as the parser takes them, with warp's
// one-dash names given their second dash.
std::vector<std::string> ParserArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    bool warp = false;
    bool warpVector = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Counts only while warp is unset: in "warp in.tif warp-vector" the last word is an output
        // name and switches nothing. Both states stay on for the rest of the line, so arguments
        // before the subcommand keep their spelling.
        warpVector = warpVector || (!warp && argument == "warp-vector");
        argument = warpVector ? VectorStyleArgument(argument) : argument;
        warp = warp || argument == "warp" || argument == "export-gcps"; // export-gcps takes -of too
        for (const char* name : kGdalStyleNames) {
            // Whole arguments are compared, so "-tr" becomes "--tr" while a value such as "-10"
            // goes through unchanged. Once rewritten, the argument matches no later name in the
            // table.
            if (warp && argument == name) {
                argument = std::string("-") + name;
            }
        }
        arguments.push_back(argument);
    }
    return {arguments.rbegin(), arguments.rend()};
}

// Binds the options to shared storage, then does the work in a callback that converts what was
// typed, loads the model, warps and reports. Values the request can take directly are parsed
// straight into it; the others wait in Options until the callback.
void AddWarpCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        std::string input;
        std::string output;
        WarpRequest request;
        std::vector<double> resolution;
        std::vector<double> extent;
        // Filled by either spelling, two items from --ts or one from --size; the callback tells
        // them apart by the count.
        std::vector<std::string> size;
        std::string workingMemory;
        bool quiet = false;
        bool multi = false; // no effect
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "warp", "Rectify a raster whose pixel positions are the model's input (x right, y down, (0,0) the top-left "
                "corner), with GDAL: any raster GDAL reads in, GeoTIFF, PNG (with a world file), JPEG or any "
                "GDAL driver out");
    WarpRequest& r = options->request;
    command->add_option("-m,--model", options->model, "Model file")->required();
    command->add_option("IN", r.input, "Input raster (anything GDAL reads)")->required();
    command->add_option("OUT", r.output, "Output raster; .tif GeoTIFF, .png PNG and world file, .jpg JPEG")->required();
    command->add_option("--of", r.format, "GDAL driver short name (default: from OUT's extension)");
    command->add_option("--co", r.creationOptions, "Creation option NAME=VALUE (repeatable)");
    command->add_option("--ot", r.outputType,
                        "Output data type (Byte, UInt16, Int16, Float32, ...; default: the input's)");
    command->add_option("-r", r.resampling, "Resampling: near, bilinear, cubic, cubicspline, lanczos, average, mode")
        ->capture_default_str();
    // The fixed count matters: the callback reads two elements here, and four of the extent, after
    // testing only that the list is not empty.
    command->add_option("--tr", options->resolution, "Output resolution XRES YRES")->expected(2);
    command->add_option("--te", options->extent, "Output extent XMIN YMIN XMAX YMAX")->expected(4);
    command->add_option("--ts", options->size, "Output size WIDTH HEIGHT")->expected(2);
    command->add_option("--size", options->size, "Output size COLSxROWS (the same as -ts)")->expected(1);
    command->add_flag("--tap", r.targetAligned, "Align the output extent on multiples of -tr");
    command->add_option("--srcnodata", r.sourceNodata, "Input nodata value(s), one or one per band, or None");
    command->add_option("--dstnodata", r.destinationNodata, "Output nodata value(s), one or one per band");
    command->add_flag("--dstalpha,--alpha", r.destinationAlpha, "Add an alpha band, transparent outside the input");
    command->add_option("--wm", options->workingMemory, "Working memory of the warper (MB; default 64)");
    command
        ->add_option("--threads", r.threads,
                     "Worker threads, each with a copy of the model (default: all cores, as many as the memory takes)")
        ->check(CLI::Range(0, 1024));
    command->add_option("--et", r.errorThreshold,
                        "Error threshold of the approximation, in input pixels (default 0.125; 0: exact)");
    command->add_option("--crs,--t_srs", r.crs,
                        "The output's CRS (EPSG:4326, WKT, PROJ string), as -t_srs: the model's output is "
                        "reprojected into it (default: the model's output CRS)");
    command->add_option("--a_srs", r.assignedCrs,
                        "The CRS of a model that names none, without reprojecting (refused for a model with a CRS)");
    command->add_flag("--multi", options->multi,
                      "Accepted for gdalwarp's command lines: --threads sets how many threads warp");
    command->add_flag("-q,--quiet", options->quiet, "No progress bar");
    command->add_flag("--allow-raw-vrt", r.rawVrtBands,
                      "Let a VRT input's raw raster bands read the files they name (off: any local file as pixels)");
    command->callback([options]() {
        // A copy, so that the progress function set below, which refers to a local bar, does not
        // end up in the shared options.
        WarpRequest request = options->request;
        if (!options->resolution.empty()) {
            request.resolution = std::array<double, 2>{options->resolution[0], options->resolution[1]};
        }
        if (!options->extent.empty()) {
            request.extent =
                std::array<double, 4>{options->extent[0], options->extent[1], options->extent[2], options->extent[3]};
        }
        if (options->size.size() == 1) {
            request.size = ParseSize(options->size[0], "--size");
        } else if (options->size.size() == 2) {
            // "-ts 800 600" is joined to "800x600", so that both spellings go through the same
            // parser.
            request.size = ParseSize(options->size[0] + "x" + options->size[1], "-ts");
        }
        if (!options->workingMemory.empty()) {
            request.workingMemoryBytes = WorkingMemory(options->workingMemory);
        }
        // GDAL's block cache takes 5% of the machine by default; a warp streams, and needs little.
        constexpr GIntBig kBlockCacheBytes = GIntBig{256} << 20;
        // Only ever lowers the limit, to 268435456 bytes, and leaves it alone when GDAL_CACHEMAX
        // is set, so that a user's own choice holds.
        if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr && GDALGetCacheMax64() > kBlockCacheBytes) {
            GDALSetCacheMax64(kBlockCacheBytes);
        }
        Model model = Model::Load(options->model);
        request.modelCrs = model.Crs().output;
        WarpSummary summary;
        {
            ProgressBar bar("warp", !options->quiet && StderrIsTerminal());
            // Holds the bar by reference while the request outlives it, so the function must not
            // be called after this block. The block also ends the bar's life before the notes and
            // the summary are printed.
            request.progress = [&bar](double done) {
                // The fraction done becomes whole thousandths: 0.25 is passed as 250 of 1000.
                bar.Update(static_cast<int64_t>(done * 1000), 1000);
                return true;
            };
            try {
                summary = WarpWithGdal(model.XForm(), request);
            } catch (const WarpOptionError& e) {
                // The flag is joined to the rest of the message with nothing between them, so
                // Rest() has to bring its own separator. An error of another type passes through
                // unchanged.
                throw Error(FlagOf(e.Option()) + e.Rest());
            }
        }
        if (!summary.memoryNote.empty()) {
            std::fprintf(stderr, "pwxform: note: %s\n", summary.memoryNote.c_str());
        }
        for (const std::string& note : summary.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        // The report is one line put together in parts and closed by the last printf. It is
        // reached only if the warp did not throw.
        std::printf("%dx%d, %d band%s %s, written to %s (%s)", summary.width, summary.height, summary.bands,
                    summary.bands == 1 ? "" : "s", summary.dataType.c_str(), request.output.c_str(),
                    summary.driver.c_str());
        if (!summary.worldFile.empty()) {
            std::printf(", world file %s", summary.worldFile.c_str());
        }
        // Two side files a and b read ", with a and b".
        for (size_t i = 0; i < summary.sideFiles.size(); ++i) {
            std::printf("%s%s", i == 0 ? ", with " : " and ", summary.sideFiles[i].c_str());
        }
        std::printf("\n");
    });
}

} // namespace pwx
