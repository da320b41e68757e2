// pwxform demo: the whole round on the bundled sample, saying what it does and where the files go.
// It uses the kit as a host program would (the headers under piecewise/kit), so that its steps
// can be copied into one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Export.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/GdalWarp.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/NumberText.h"
#include "ProgressBar.h"

#ifndef PWXFORM_DATA_DIR
// The build may define this first and its value then wins; FindSampleFolder tries it only after
// the place beside the running tool.
#define PWXFORM_DATA_DIR ""
#endif

namespace pwx {

using namespace piecewise::kit;

namespace {

// True for a regular file, also when reached through a symbolic link, as stat follows links. A
// path that cannot be examined, for whatever reason, counts as no file instead of raising an
// error.
bool IsFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The sample's folder: beside an installed tool (share/piecewise/data), else the source tree's data/.
std::string FindSampleFolder()
{
    // readlink adds no terminating zero, so the path below is built from the length it returns and
    // not from the buffer as a C string.
    std::vector<char> self(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::vector<std::string> candidates;
    // Where /proc/self/exe cannot be read n is -1, and the compiled-in folder is the one candidate
    // left.
    if (n > 0) {
        std::string exe(self.data(), static_cast<size_t>(n));
        // Going up twice leads from the tool through its folder to the install prefix:
        // /opt/pw/bin/pwxform gives /opt/pw, then /opt/pw/share/piecewise/data.
        candidates.push_back(FolderOf(FolderOf(exe)) + "/share/piecewise/data");
    }
    candidates.emplace_back(PWXFORM_DATA_DIR);
    for (const std::string& folder : candidates) {
        // Both files have to be there. A folder with just one of them is passed over and the next
        // candidate is tried.
        if (!folder.empty() && IsFile(folder + "/sample.png") && IsFile(folder + "/sample.gcps")) {
            return folder;
        }
    }
    throw Error("cannot find the sample data (sample.png, sample.gcps); give its folder with --data");
}

// Makes the last folder of the path only; mkdir does not create missing parents, so those end in
// the first error. A folder that exists already is accepted and its files are left alone.
void MakeFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        throw Error(folder + ": cannot make the folder (" + std::strerror(errno) + ")");
    }
    // EEXIST is also what mkdir reports when a plain file has that name, so the path still has to
    // be proved a folder.
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw Error(folder + ": not a folder");
    }
}

std::string Pair(double x, double y)
{
    return ShortestText(x) + " " + ShortestText(y);
}

} // namespace

// Registers the subcommand and returns; the work happens in the callback, which CLI11 runs while
// it parses the command line. The options are shared and captured by value because the parser
// writes into them, and the callback reads them, after this function's locals are gone.
void AddDemoCommand(CLI::App& app)
{
    struct Options {
        std::string out = "demo-out";
        std::string data;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("demo", "Fit, store, read back, map points, invert and warp the bundled "
                                                   "sample, and draw its pieces");
    command->add_option("--out", options->out, "Folder for the files the demo writes")->capture_default_str();
    command->add_option("--data", options->data,
                        "Folder holding sample.png and sample.gcps (default: the bundled one)");
    command->callback([options]() {
        std::string data = options->data.empty() ? FindSampleFolder() : options->data;
        std::string out = options->out;
        // This comes before the numbered steps, as they store the model, the warped image and the
        // drawings in this folder.
        MakeFolder(out);
        std::string gcps = data + "/sample.gcps", image = data + "/sample.png";
        std::string modelPath = out + "/sample.pwm", warped = out + "/sample-rectified.png";
        std::string svg = out + "/sample-pieces.svg", geojson = out + "/sample-pieces.geojson";

        std::printf("1. fit %s (exact affines on the Delaunay triangles, poly2 default piece)\n", gcps.c_str());
        FitOptions choices;
        choices.kind = DefaultKind::Poly2;
        FitResult fitted = Fit(LoadControlPointFile(gcps), choices, gcps);
        std::string fitText = fitted.summary;
        // Indents the summary's second and later lines; the printf below indents the first. A
        // newline at the very end gets nothing after it: "a\nb\n" becomes "a\n   b\n", where the
        // last newline is at 6 and 7 < 7 ends the loop.
        for (size_t at = fitText.find('\n'); at != std::string::npos && at + 1 < fitText.size();
             at = fitText.find('\n', at + 1)) {
            fitText.insert(at + 1, "   ");
        }
        std::printf("   %s", fitText.c_str());

        std::printf("2. store the model in %s and read it back\n", modelPath.c_str());
        fitted.model.Store(modelPath);
        // The steps from here on use the model read back, not the fitted one, so they also
        // exercise the stored file.
        Model model = Model::Load(modelPath);
        struct stat info {};
        stat(modelPath.c_str(), &info);
        std::printf("   %lld bytes; read back: %s\n", static_cast<long long>(info.st_size),
                    model.Compare(fitted.model) == Comparison::Same ? "the same model" : "A DIFFERENT MODEL");

        std::printf("3. map sample points and back through the inverse model\n");
        // Source pixel positions, laid out below as one flat list of x y pairs, the form Map and
        // MapInverse work on.
        const double samples[][2] = {{10.5, 10.5}, {256, 192}, {400.25, 77.75}, {128, 320}, {-40, 200}};
        std::vector<double> xy;
        for (const auto& s : samples) {
            xy.insert(xy.end(), {s[0], s[1]});
        }
        // Map and MapInverse overwrite the list they are given. Each stage therefore starts from a
        // copy, which keeps the original points for measuring the error and the mapped ones for
        // printing.
        std::vector<double> mapped = xy;
        model.Map(mapped);
        std::vector<double> back = mapped;
        model.MapInverse(back);
        double worst = 0.0;
        for (size_t k = 0; k < xy.size(); k += 2) {
            // The distance is taken after the way back, so it is in source pixels and not in map
            // units.
            double error = std::hypot(back[k] - xy[k], back[k + 1] - xy[k + 1]);
            worst = std::max(worst, error);
            std::printf("   pixel %-16s -> map %-28s -> back %s\n", Pair(xy[k], xy[k + 1]).c_str(),
                        Pair(mapped[k], mapped[k + 1]).c_str(), Pair(back[k], back[k + 1]).c_str());
        }
        std::printf("   worst round trip error: %s pixels (the last point lies outside the triangles: the default "
                    "piece's fitted inverse is close, not exact)\n",
                    ShortestText(worst).c_str());

        std::printf("4. warp %s through the inverted model\n", image.c_str());
        WarpRequest request;
        request.input = image;
        request.output = warped;
        request.destinationAlpha = true;
        WarpSummary summary;
        {
            // The inner block destroys the bar before the summary line is printed, while the
            // summary itself lives on outside. The progress function holds a reference to the bar,
            // so the request must not be run again after this block.
            ProgressBar bar("warp", StderrIsTerminal());
            request.progress = [&bar](double done) {
                // The fraction done is turned into thousandths for the bar's whole numbers: 0.25
                // becomes 250 of 1000.
                bar.Update(static_cast<int64_t>(done * 1000), 1000);
                return true;
            };
            summary = WarpWithGdal(model.XForm(), request);
        }
        // Element 1 of a GDAL geotransform is the pixel width, which is the size printed here.
        std::printf("   %dx%d, %d bands, pixels of %.4g map units, world file %s\n", summary.width, summary.height,
                    summary.bands, summary.geoTransform[1], summary.worldFile.c_str());

        std::printf("5. draw the pieces\n");
        WriteFileAtomically(svg, ToSvg(model));
        WriteFileAtomically(geojson, ToGeoJson(model));
        std::printf("\nfiles in %s/:\n", out.c_str());
        // The world file's name is taken from the warp's summary, as the warp chooses it; the
        // other names were built above.
        for (const std::string& file : {modelPath, warped, summary.worldFile, svg, geojson}) {
            std::printf("   %s\n", file.c_str());
        }
    });
}

} // namespace pwx
