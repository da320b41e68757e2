// The same triangulations as models and as PROJ tinshift files, side by side in one run: a
// million points inside each (random order, in place), and a 2048 x 2048 raster over each in
// 256 x 256 windows, against PROJ on the same doubles and against piece 0's affine in a plain
// in-place loop. Each figure is the median of 5 runs, the three contenders taking turns.
//
// Arguments, if any, name the rows to run ("none", "16", "256", "4096", "finland", "norway").
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <proj.h>
#include <unistd.h>

#include "hostkit/jerr.h"
#include "hostkit/jgda.h"
#include "piecewise/PiecewiseXForm.h"
#include "support/Ratios.h"
#include "support/TriangulatedModels.h"

namespace {

// Prints a Markdown table that compares the piecewise model, PROJ and a plain affine loop. main
// collects the rows, writes a tinshift file for those without a PROJ definition, and hands each
// wanted row to Measure, which returns median times or a failed flag. Inside Measure the
// contenders share one point buffer and one window buffer, so the order of refilling and timing
// matters. A row that fails is reported on stderr, left out of the table and turns the exit status
// into 1.
constexpr int32_t kPoints = 1000000;
constexpr int32_t kRaster = 2048;
constexpr int32_t kWindow = 256;
constexpr int32_t kWindowPixels = kWindow * kWindow;
// 2048 x 2048 gives 4,194,304 pixels, covered by 64 windows of 65,536 each.
constexpr int64_t kPixels = static_cast<int64_t>(kRaster) * kRaster;
constexpr int kRuns = 5;
constexpr double kSide = 1000.0;

// Piece 0 of every model is the identity (see ModelOf); the loop applies it the same way.
const double kIdentity[6] = {1, 0, 0, 0, 1, 0};
const char* const kProjIdentity = "+proj=affine +xoff=0 +yoff=0 +s11=1 +s12=0 +s21=0 +s22=1";

struct Row {
    std::string name;
    std::string label;
    std::vector<pwbench::Triangle> triangles;
    // Left empty for the synthetic rows, which tells main to write a tinshift file and fill this
    // in.
    std::string projDefinition;
};

struct Figures {
    double ours = 0, proj = 0, loop = 0;       // ns per point
    double oursPx = 0, projPx = 0, loopPx = 0; // ns per pixel
    // When set, main prints no figures for the row.
    bool failed = false;
};

// Sorts its own copy, so the caller's run order is kept. With 5 values it returns the one at index
// 2; an even count would give the upper of the middle two, and an empty vector is not allowed.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the body once between two readings of a clock that never goes backwards, so a change of the
// system time can't distort a figure.
template <typename Body>
double NanosecondsOf(Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

// A tinshift file of the triangles, each distinct source vertex once.
bool WriteTinshiftFile(const std::vector<pwbench::Triangle>& triangles, const std::string& path)
{
    // Vertices are matched by exact equality of both source coordinates; corners that differ in
    // the last bit stay separate.
    std::map<std::pair<double, double>, int> index;
    std::vector<std::array<double, 4>> vertices;
    std::vector<std::array<int, 3>> faces;
    for (const pwbench::Triangle& t : triangles) {
        std::array<int, 3> face{};
        for (int k = 0; k < 3; ++k) {
            const std::pair<double, double> key{t.source[2 * k], t.source[2 * k + 1]};
            // The size before the push is the index the new vertex will get. For a known vertex
            // emplace changes nothing and place points at the earlier entry, whose target is kept.
            // Two triangles sharing an edge thus have 6 corners but write 4 vertices.
            auto [place, added] = index.emplace(key, static_cast<int>(vertices.size()));
            if (added) {
                vertices.push_back({key.first, key.second, t.target[2 * k], t.target[2 * k + 1]});
            }
            face[k] = place->second;
        }
        faces.push_back(face);
    }
    std::ofstream out(path);
    // 17 significant digits are enough for a double to survive the trip through text unchanged, so
    // PROJ works on the same numbers as the model.
    out.precision(17);
    out << "{\"file_type\": \"triangulation_file\", \"format_version\": \"1.0\", "
           "\"transformed_components\": [\"horizontal\"], "
           "\"vertices_columns\": [\"source_x\", \"source_y\", \"target_x\", \"target_y\"], "
           "\"triangles_columns\": [\"idx_vertex1\", \"idx_vertex2\", \"idx_vertex3\"], \"vertices\": [";
    for (size_t v = 0; v < vertices.size(); ++v) {
        out << (v == 0 ? "" : ", ") << "[" << vertices[v][0] << ", " << vertices[v][1] << ", " << vertices[v][2] << ", "
            << vertices[v][3] << "]";
    }
    out << "], \"triangles\": [";
    for (size_t f = 0; f < faces.size(); ++f) {
        out << (f == 0 ? "" : ", ") << "[" << faces[f][0] << ", " << faces[f][1] << ", " << faces[f][2] << "]";
    }
    out << "]}\n";
    return static_cast<bool>(out);
}

// The raster's pixel numbers through the model's appended affine, summed as the window call does.
void PixelPositions(const Jgda_Window& window, const double* a, double* points)
{
    for (int64_t r = 0; r < window.rowCount; ++r) {
        const double row = static_cast<double>(static_cast<int64_t>(window.firstRow) + r);
        // The row's share is constant along a row and is computed once. Floating-point addition is
        // not associative, so regrouping the sums below could change the last bits of the
        // positions.
        const double rowX = row * a[1];
        const double rowY = row * a[4];
        // Each pixel takes two doubles, so row r starts 2 * r * columnCount doubles into the
        // buffer.
        double* out = points + 2 * r * window.columnCount;
        for (int64_t c = 0; c < window.columnCount; ++c) {
            const double col = static_cast<double>(static_cast<int64_t>(window.firstColumn) + c);
            out[2 * c] = (col * a[0] + a[2]) + rowX;
            out[2 * c + 1] = (col * a[3] + a[5]) + rowY;
        }
    }
}

void ProjInPlace(PJ* pj, double* points, int32_t n)
{
    // x and y are interleaved: both strides are two doubles and y starts one double after x. The
    // null pointers with count 0 say that there is no height or time. PROJ writes its results over
    // the input.
    proj_trans_generic(pj, PJ_FWD, points, 2 * sizeof(double), n, points + 1, 2 * sizeof(double), n, nullptr, 0, 0,
                       nullptr, 0, 0);
}

template <typename EachWindow>
void ForEachWindow(EachWindow&& each)
{
    // 2048 is a multiple of 256, so the 8 x 8 windows cover the raster exactly; another size pair
    // would need narrower windows at the edges.
    for (int32_t row = 0; row < kRaster; row += kWindow) {
        for (int32_t column = 0; column < kRaster; column += kWindow) {
            Jgda_Window window{kWindow, kWindow, column, row};
            each(window);
        }
    }
}

Figures Measure(const Row& row, PJ_CONTEXT* context)
{
    Figures figures;
    std::unique_ptr<PiecewiseXForm> model = pwbench::ModelOf(row.triangles);
    PJ* pj = proj_create(context, row.projDefinition.c_str());
    if (model == nullptr || pj == nullptr) {
        std::fprintf(stderr, "%s: %s\n", row.name.c_str(),
                     model == nullptr ? "the model could not be built"
                                      : proj_context_errno_string(context, proj_context_errno(context)));
        // Reached when either object is missing, so a PJ that was created must still be released
        // here.
        proj_destroy(pj);
        figures.failed = true;
        return figures;
    }
    // The row without triangles has no extent of its own and uses the square that the synthetic
    // triangulations also fill.
    const pwbench::Box box =
        row.triangles.empty() ? pwbench::Box{0, 0, kSide, kSide} : pwbench::SourceBox(row.triangles);
    const std::vector<double> input = row.triangles.empty() ? pwbench::UniformPoints(kPoints, box, 7)
                                                            : pwbench::PointsInTriangles(kPoints, row.triangles, 5);
    std::vector<double> buffer(input.size());
    std::vector<double> window(2 * static_cast<size_t>(kWindowPixels));
    // Pixel (0, 0) maps to the box's minimum corner and one pixel is 1/2048 of the box. For the
    // 1000-unit square the step is 0.48828125, so column 256 lands on x = 125; the last column
    // ends one step short of maxX.
    const double affine[6] = {(box.maxX - box.minX) / kRaster, 0,       box.minX, 0,
                              (box.maxY - box.minY) / kRaster, box.minY};
    // TransformWindow takes no affine of its own, so this must come before the windows are timed.
    // The same six numbers go to PixelPositions below, so that both contenders map the same
    // positions.
    model->SetupAppendedAffine(affine);

    bool failed = false;
    auto ours = [&]() {
        Jerr_ErrorReport* err = nullptr;
        model->Transform(kPoints, buffer.data(), nullptr, &err);
        // Collects errors over all runs and windows; one failing call discards the whole row.
        failed |= err != nullptr;
        jerr_DeleteErrorReportEx(&err);
    };
    auto oursWindows = [&]() {
        ForEachWindow([&](Jgda_Window& w) {
            Jerr_ErrorReport* err = nullptr;
            model->TransformWindow(&w, window.data(), &err);
            failed |= err != nullptr;
            jerr_DeleteErrorReportEx(&err);
        });
    };
    auto projWindows = [&]() {
        ForEachWindow([&](Jgda_Window& w) {
            // Computing the positions is part of PROJ's timed work, because TransformWindow also
            // starts from pixel numbers.
            PixelPositions(w, affine, window.data());
            ProjInPlace(pj, window.data(), kWindowPixels);
        });
    };
    auto loopWindows = [&]() {
        ForEachWindow([&](Jgda_Window&) { pwbench::AffineInPlace(window.data(), kWindowPixels, kIdentity); });
    };

    // Slots 0 to 2 hold the point batches and 3 to 5 the windows, each in the order model, PROJ,
    // loop.
    std::vector<double> t[6];
    for (int run = 0; run < kRuns; ++run) {
        // Every contender starts from the same points; the copy is not timed.
        buffer = input;
        t[0].push_back(NanosecondsOf(ours));
        buffer = input;
        t[1].push_back(NanosecondsOf([&]() { ProjInPlace(pj, buffer.data(), kPoints); }));
        buffer = input;
        t[2].push_back(NanosecondsOf([&]() { pwbench::AffineInPlace(buffer.data(), kPoints, kIdentity); }));
        t[3].push_back(NanosecondsOf(oursWindows));
        t[4].push_back(NanosecondsOf(projWindows));
        // The buffer still holds PROJ's last window, which may contain infinities for points it
        // could not map. The loop gets ordinary finite values instead, and the fill stays outside
        // the timing.
        std::fill(window.begin(), window.end(), 0.5);
        t[5].push_back(NanosecondsOf(loopWindows));
    }
    // The PJ belongs to the context that main destroys after the last row, so it has to go first.
    proj_destroy(pj);
    figures.failed = failed;
    figures.ours = Median(t[0]) / kPoints;
    figures.proj = Median(t[1]) / kPoints;
    figures.loop = Median(t[2]) / kPoints;
    figures.oursPx = Median(t[3]) / kPixels;
    figures.projPx = Median(t[4]) / kPixels;
    figures.loopPx = Median(t[5]) / kPixels;
    return figures;
}

std::vector<pwbench::Triangle> Bundled(const char* file)
{
    return pwbench::ReadTriangulationFile(pwbench::DataPath(std::string("tin/") + file));
}

// Without arguments every row runs; otherwise a name must match one argument exactly. An unknown
// argument selects nothing and is not reported.
bool Wanted(const std::string& name, int argc, char** argv)
{
    if (argc < 2) {
        return true;
    }
    return std::any_of(argv + 1, argv + argc, [&](const char* arg) { return name == arg; });
}

} // namespace

int main(int argc, char** argv)
{
    // The synthetic triangulations go to a folder of their own; PROJ is given their full paths.
    std::error_code ignored;
    // The process id gives each run its own folder, which is removed with its contents at the end.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_peers." + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(folder, ignored);
    PJ_CONTEXT* context = proj_context_create();

    const char* finland = "fi_nls_ykj_etrs35fin.json";
    const char* norway = "no_kv_ETRS89NO_NGO48_TIN.json";
    std::vector<Row> rows;
    rows.push_back({"none", "none (piece 0 only)", {}, std::string(kProjIdentity)});
    for (int32_t count : {16, 256, 4096}) {
        const std::string name = std::to_string(count);
        rows.push_back({name, name, pwbench::SquareTriangulation(count, kSide, 11), ""});
    }
    // Both bundled files are read here even if the arguments select other rows.
    rows.push_back({"finland", "Finland, 1450", Bundled(finland),
                    "+proj=tinshift +file=" + pwbench::DataPath(std::string("tin/") + finland)});
    rows.push_back({"norway", "Norway, 52151", Bundled(norway),
                    "+proj=tinshift +file=" + pwbench::DataPath(std::string("tin/") + norway)});

    std::printf("| triangles | ours ns/pt | PROJ ns/pt | loop ns/pt | ours/PROJ | ours/loop | ours ns/px | PROJ ns/px "
                "| loop ns/px | ours/PROJ | ours/loop |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    int status = 0;
    for (Row& row : rows) {
        if (!Wanted(row.name, argc, argv)) {
            continue;
        }
        if (row.projDefinition.empty()) {
            const std::string file = (folder / ("tin_" + row.name + ".json")).string();
            if (!WriteTinshiftFile(row.triangles, file)) {
                std::fprintf(stderr, "%s: cannot write the tinshift file\n", row.name.c_str());
                status = 1;
                continue;
            }
            row.projDefinition = "+proj=tinshift +file=" + file;
        }
        // Only "none" may be empty. ModelOf turns an empty list into a one-piece model, so a
        // bundled file that yielded no triangles would otherwise be measured as the identity.
        if (row.name != "none" && row.triangles.empty()) {
            std::fprintf(stderr, "%s: no triangles\n", row.name.c_str());
            status = 1;
            continue;
        }
        const Figures f = Measure(row, context);
        if (f.failed) {
            std::fprintf(stderr, "%s: a call failed\n", row.name.c_str());
            status = 1;
            continue;
        }
        // The ratios divide our time by the other's, so a value below 1 means the model was
        // faster.
        std::printf("| %s | %.2f | %.2f | %.2f | %.3f | %.1f | %.2f | %.2f | %.2f | %.3f | %.1f |\n", row.label.c_str(),
                    f.ours, f.proj, f.loop, f.ours / f.proj, f.ours / f.loop, f.oursPx, f.projPx, f.loopPx,
                    f.oursPx / f.projPx, f.oursPx / f.loopPx);
        // Shows each finished row at once, even when the output is piped, while the next one is
        // still being measured.
        std::fflush(stdout);
    }
    proj_context_destroy(context);
    // Errors are ignored on purpose here, so a failed cleanup doesn't alter the exit status.
    std::filesystem::remove_all(folder, ignored);
    return status;
}
