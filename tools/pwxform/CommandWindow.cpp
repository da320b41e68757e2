// pwxform window: every pixel of one raster window through the model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ArgumentText.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/ModelWindow.h"
#include "piecewise/kit/NumberText.h"
#include "StandardOutput.h"

namespace pwx {

using namespace piecewise::kit;

// Reads the window's size, origin and affine as text, and the callback checks them all before it
// loads the model or allocates. It then maps the whole window in one call and prints the result in
// chunks.
void AddWindowCommand(CLI::App& app)
{
    struct Options {
        std::string model;
        std::string size;
        std::string origin = "0,0";
        // The identity: column 3, row 2 is the source point (3, 2).
        std::string affine = "1,0,0,0,1,0";
    };
    auto options = std::make_shared<Options>();
    CLI::App* command =
        app.add_subcommand("window", "Map every pixel of one window: \"col row X Y\" lines, row after row");
    command->add_option("-m,--model", options->model, "Model file")->required();
    command->add_option("--size", options->size, "Window size COLSxROWS")->required();
    command->add_option("--origin", options->origin, "First column and row, COL,ROW")->capture_default_str();
    command
        ->add_option("--affine", options->affine,
                     "Pixel to source affine a0..a5: x = a0 col + a1 row + a2, y = a3 col + a4 row + a5")
        ->capture_default_str();
    command->callback([options]() {
        Size size = ParseSize(options->size, "--size");
        std::vector<double> origin = ParseNumberList(options->origin, 2, "--origin");
        std::vector<double> affine = ParseNumberList(options->affine, 6, "--affine");
        for (double v : origin) {
            // Turns away 1.5 and also NaN, which is unequal to itself. An infinity equals its own
            // truncation and is left to the range check.
            if (v != std::trunc(v)) {
                throw Error("--origin \"" + options->origin + "\": expected two whole numbers");
            }
            // Checked before the conversion, which is undefined outside the range.
            if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
                throw Error("--origin \"" + options->origin + "\": the window's pixel numbers leave the 32-bit range");
            }
        }
        // Widened before multiplying, because 70000x70000 is 4900000000 and does not fit in 32
        // bits.
        int64_t pixels = int64_t{size.columns} * size.rows;
        // The limit is 2^26, so 8192x8192 just passes. At two doubles a pixel, the points buffer
        // then takes 1 GiB.
        if (pixels > (int64_t{1} << 26)) {
            throw Error("--size " + options->size + ": at most 67108864 pixels in one window");
        }
        int32_t firstColumn = static_cast<int32_t>(origin[0]), firstRow = static_cast<int32_t>(origin[1]);
        // Tests the number one past the last pixel, added in 64 bits so that the sum cannot
        // overflow. From 2147483640, 7 columns pass and 8 are refused.
        if (int64_t{firstColumn} + size.columns > std::numeric_limits<int32_t>::max() ||
            int64_t{firstRow} + size.rows > std::numeric_limits<int32_t>::max()) {
            throw Error("--origin and --size: the window's pixel numbers leave the 32-bit range");
        }
        Model model = Model::Load(options->model);
        WindowRect window{size.columns, size.rows, firstColumn, firstRow, {}};
        // Six values were asked of the parser above, one for each of a0 to a5, in that order.
        std::copy(affine.begin(), affine.end(), window.affine.begin());
        std::vector<double> points(2 * static_cast<size_t>(pixels));
        MapWindow(model, window, points);
        std::string text;
        size_t k = 0;
        // k counts pixels row after row, with X at 2k and Y at 2k + 1. In a window 4 columns wide,
        // row 1, column 2 is k = 6 and reads points[12] and points[13].
        for (int32_t r = 0; r < size.rows; ++r) {
            for (int32_t c = 0; c < size.columns; ++c, ++k) {
                text += std::to_string(int64_t{firstColumn} + c);
                text += ' ';
                text += std::to_string(int64_t{firstRow} + r);
                text += ' ';
                AppendShortest(text, points[2 * k]);
                text += ' ';
                AppendShortest(text, points[2 * k + 1]);
                text += '\n';
                // Tested after a whole line, so a chunk ends at a line end and the text stays near
                // 64 KiB however large the window is.
                if (text.size() > (1 << 16)) {
                    WriteStdout(text);
                    text.clear();
                }
            }
        }
        // Writes the lines left over since the last full chunk.
        WriteStdout(text);
    });
}

} // namespace pwx
