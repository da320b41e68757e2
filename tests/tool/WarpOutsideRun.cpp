// pwxform warp beyond a triangle model's hull: with a nearest-side outside (from fit or from a
// triangulation's fallback), every output pixel takes the source pixel that `transform --inverse`
// gives its centre; with no value outside, none beyond the hull does.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gdal.h>

#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

// Warps an image whose pixel values are their own column and row, so that an output pixel tells
// which source pixel it came from. The models come from one set of control points, passed as plain
// text to `fit` or as triangulation JSON to `import-tin`. The output's geotransform gives the
// pixel centres, `transform --inverse` turns those into source positions, and both lists run row
// by row so that one index joins them. ReadWarped registers no GDAL drivers itself and relies on
// WritePixelNames having run first.
constexpr int kWidth = 40, kHeight = 30;

// The x * y and x * x terms bend the map, so the triangles between the control points do not all
// share one affine map. For example (12, 9) goes to (1000 + 24 + 1.08, 5000 - 18 + 0.72) =
// (1025.08, 4982.72).
Point MapOf(double x, double y)
{
    return {1000 + 2 * x + 0.01 * x * y, 5000 - 2 * y + 0.005 * x * x};
}

// Control points on the middle of the image only: 3 x 3, the middle one moved.
std::vector<Point> PixelPoints()
{
    std::vector<Point> points;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // Columns 12, 20, 28 and rows 9, 15, 21, with the middle point at (21.3, 15). That one
            // stays inside, so the hull is exactly the rectangle 12..28 by 9..21, which the count
            // of pixels beyond the hull relies on.
            points.push_back({12 + 8.0 * i + (i == 1 && j == 1 ? 1.3 : 0.0), 9 + 6.0 * j});
        }
    }
    return points;
}

std::string ControlPointText()
{
    std::ostringstream out;
    // 17 significant digits carry a double through text unchanged, so `fit` and `import-tin` start
    // from the same coordinates.
    out.precision(17);
    for (const Point& p : PixelPoints()) {
        const Point m = MapOf(p.x, p.y);
        out << p.x << " " << p.y << " " << m.x << " " << m.y << "\n";
    }
    return out.str();
}

// The same points as a triangulation, cut along the rows.
std::string TriangulationText(const std::string& fallback)
{
    std::ostringstream out;
    out.precision(17);
    out << R"({"file_type": "triangulation_file", "format_version": "1.1", "fallback_strategy": ")" << fallback
        << R"(", "vertices_columns": ["source_x", "source_y", "target_x", "target_y"], )"
        << R"("triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"], "vertices": [)";
    const std::vector<Point> points = PixelPoints();
    for (size_t k = 0; k < points.size(); ++k) {
        const Point m = MapOf(points[k].x, points[k].y);
        // The order of the four numbers has to match vertices_columns above: source x, y, then
        // target x, y.
        out << (k ? ", " : "") << "[" << points[k].x << ", " << points[k].y << ", " << m.x << ", " << m.y << "]";
    }
    out << R"(], "triangles": [)";
    bool first = true;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            // Vertex indices follow PixelPoints' order, three to a row, so a + 3 is the point one
            // row on and a + 4 the one diagonal to a. Each cell is split along a-c: for j = 1, i =
            // 0 the triangles are [3, 4, 7] and [3, 7, 6].
            const int a = 3 * j + i, b = a + 1, c = a + 4, d = a + 3;
            out << (first ? "" : ", ") << "[" << a << ", " << b << ", " << c << "], [" << a << ", " << c << ", " << d
                << "]";
            first = false;
        }
    }
    out << "]}";
    return out.str();
}

// Two Float64 bands naming each pixel: its column + 1 and its row + 1.
void WritePixelNames(const std::string& path)
{
    GDALAllRegister();
    GDALDatasetH file =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kWidth, kHeight, 2, GDT_Float64, nullptr);
    ASSERT_NE(file, nullptr);
    std::vector<double> columns, rows;
    for (int row = 0; row < kHeight; ++row) {
        for (int col = 0; col < kWidth; ++col) {
            // Counting from 1 keeps 0 free for the warp's -dstnodata 0: an output pixel left
            // without a source can then never pass for column 0 or row 0.
            columns.push_back(col + 1);
            rows.push_back(row + 1);
        }
    }
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(file, 1), GF_Write, 0, 0, kWidth, kHeight, columns.data(), kWidth, kHeight,
                           GDT_Float64, 0, 0),
              CE_None);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(file, 2), GF_Write, 0, 0, kWidth, kHeight, rows.data(), kWidth, kHeight,
                           GDT_Float64, 0, 0),
              CE_None);
    // Closing writes out what GDAL still holds in memory; the tool can read the whole image only
    // after this.
    GDALClose(file);
}

// One warped output: its size, its geotransform and both bands, row by row from the top left.
struct Warped {
    int width = 0, height = 0;
    double g[6] = {};
    std::vector<double> columns, rows;
};

Warped ReadWarped(const std::string& path)
{
    Warped out;
    GDALDatasetH file = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(file, nullptr);
    // ASSERT macros need a void function, so a failed open is recorded by EXPECT and returned as a
    // 0 x 0 result, which the caller's size check then stops on.
    if (file == nullptr) {
        return out;
    }
    out.width = GDALGetRasterXSize(file);
    out.height = GDALGetRasterYSize(file);
    GDALGetGeoTransform(file, out.g);
    const size_t size = static_cast<size_t>(out.width) * out.height;
    out.columns.resize(size);
    out.rows.resize(size);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(file, 1), GF_Read, 0, 0, out.width, out.height, out.columns.data(),
                           out.width, out.height, GDT_Float64, 0, 0),
              CE_None);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(file, 2), GF_Read, 0, 0, out.width, out.height, out.rows.data(), out.width,
                           out.height, GDT_Float64, 0, 0),
              CE_None);
    GDALClose(file);
    return out;
}

TEST(WarpOutsideRun, PixelsBeyondTheHullTakeWhatTransformInverseGivesTheirCentres)
{
    struct Case {
        const char* label;
        std::vector<std::string> make; // writes m.pwm in the folder
        // Chooses the final check: many compared pixels with a source beyond the hull, or none at
        // all.
        bool valuesBeyondHull;
    };
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", ControlPointText());
    tooltest::WriteText(folder / "side.json", TriangulationText("nearest_side"));
    tooltest::WriteText(folder / "none.json", TriangulationText("none"));
    WritePixelNames(folder / "in.tif");
    const std::string model = folder / "m.pwm";
    // All cases write the same model path, so each case has to build its model before it warps and
    // transforms.
    const Case cases[] = {
        {"fit --outside nearest-side", {"fit", folder / "g.txt", "-o", model, "--outside", "nearest-side"}, true},
        {"import-tin nearest_side", {"import-tin", folder / "side.json", "-o", model}, true},
        {"import-tin none", {"import-tin", folder / "none.json", "-o", model}, false},
        {"fit (skirt)", {"fit", folder / "g.txt", "-o", model}, true},
    };
    for (const Case& c : cases) {
        RunResult made = RunTool(c.make);
        ASSERT_EQ(made.exitCode, 0) << c.label << ": " << made.err;
        // -et 0 turns off the approximation of positions, so the warp can be compared with the
        // exact inverse. MapOf takes the 40 x 30 image to x 1000..1092 and y 4940..5008, which the
        // -te window holds; its pixels are about 0.88 by 0.82 units, so a source pixel covers
        // several of them.
        RunResult warp = RunTool({"warp",
                                  "-q",
                                  "-m",
                                  model,
                                  folder / "in.tif",
                                  folder / "out.tif",
                                  "-r",
                                  "near",
                                  "-et",
                                  "0",
                                  "-te",
                                  "1000",
                                  "4930",
                                  "1100",
                                  "5010",
                                  "-ts",
                                  "113",
                                  "97",
                                  "-dstnodata",
                                  "0"});
        ASSERT_EQ(warp.exitCode, 0) << c.label << ": " << warp.err;
        const Warped out = ReadWarped(folder / "out.tif");
        ASSERT_EQ(out.width, 113) << c.label;
        ASSERT_EQ(out.height, 97) << c.label;
        std::vector<Point> centres;
        for (int row = 0; row < out.height; ++row) {
            for (int col = 0; col < out.width; ++col) {
                // The 0.5 moves from a pixel's corner to its centre, the position the warp samples
                // for.
                centres.push_back({out.g[0] + out.g[1] * (col + 0.5) + out.g[2] * (row + 0.5),
                                   out.g[3] + out.g[4] * (col + 0.5) + out.g[5] * (row + 0.5)});
            }
        }
        RunResult inverse = RunTool({"transform", "-m", model, "--inverse"}, tooltest::PointLines(centres));
        ASSERT_EQ(inverse.exitCode, 0) << c.label << ": " << inverse.err;
        std::vector<Point> sources;
        std::istringstream lines(inverse.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string x, y;
            fields >> x >> y;
            // strtod also reads "nan", which stream extraction into a double need not. NaN fails
            // the range test below, and so does the 0 that a missing field gives, so such points
            // are skipped.
            sources.push_back({std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr)});
        }
        ASSERT_EQ(sources.size(), centres.size()) << c.label;
        int beyond = 0, mismatches = 0;
        for (size_t k = 0; k < sources.size(); ++k) {
            const double x = sources[k].x, y = sources[k].y;
            // Outside the image, or so near a pixel's edge that the kernel's rounding may go either way.
            if (!(x > 0 && y > 0 && x < kWidth && y < kHeight) || std::fabs(x - std::round(x)) < 1e-6 ||
                std::fabs(y - std::round(y)) < 1e-6) {
                continue;
            }
            const double col = std::floor(x), row = std::floor(y);
            // Adds 1 when the source pixel lies outside the hull's columns 12..27 or rows 9..20: x
            // = 27.9 does not count, x = 28.4 does.
            beyond += col < 12 || col >= 28 || row < 9 || row >= 21;
            // Exact comparison works because nearest-neighbour sampling copies these small whole
            // numbers unchanged.
            if (out.columns[k] != col + 1 || out.rows[k] != row + 1) {
                // Only the first four mismatches are described; the total is still checked after
                // the loop.
                if (++mismatches <= 4) {
                    ADD_FAILURE() << c.label << ": output pixel " << k % out.width << " " << k / out.width
                                  << " has source " << out.columns[k] - 1 << " " << out.rows[k] - 1
                                  << ", transform --inverse gives " << x << " " << y;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << c.label;
        if (c.valuesBeyondHull) {
            // A floor on the count, out of 113 * 97 = 10961 output pixels, so that the case cannot
            // pass by having skipped nearly all of them.
            EXPECT_GT(beyond, 2000) << c.label;
        } else {
            EXPECT_EQ(beyond, 0) << c.label;
        }
    }
}

} // namespace
