/*
 * Builds piecewise affine models from triangles, and the points to push through them. Triangles
 * come from a generated grid or from a JSON file; ModelOf turns each one that has area into an
 * affine with a source and a target region. UniformPoints and PointsInTriangles supply input as x,
 * y pairs, the former over a box such as the one SourceBox finds. The random parts depend only on
 * the seed passed in, so a benchmark can repeat the same data.
 */
#include "support/TriangulatedModels.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "hostkit/jerr.h"
#include "hostkit/jmos.h"
#include "hostkit/jxfr.h"

namespace pwbench {
namespace {

// The affine that maps the three source vertices onto the three targets, or false for a
// triangle of no area.
bool AffineOf(const Triangle& t, double coefficients[6])
{
    const double* s = t.source.data();
    const double dx1 = s[2] - s[0];
    const double dy1 = s[3] - s[1];
    const double dx2 = s[4] - s[0];
    const double dy2 = s[5] - s[1];
    // Twice the signed area of the source triangle. A NaN or infinite source coordinate makes it
    // non-finite, and zero would be a divisor below.
    const double det = dx1 * dy2 - dx2 * dy1;
    if (det == 0.0 || !std::isfinite(det)) {
        return false;
    }
    // Cramer's rule on the two edges from vertex 0, once for each output axis. With source (0,0),
    // (2,0), (0,4) and target x values 5, 9, 13, det is 8, d1 is 4 and d2 is 8, so cx = 16 / 8 =
    // 2, cy = 16 / 8 = 2 and the constant is 5. Vertex (0,4) then gives 2 * 4 + 5 = 13, as wanted.
    for (int axis = 0; axis < 2; ++axis) {
        const double t0 = t.target[axis];
        const double d1 = t.target[2 + axis] - t0;
        const double d2 = t.target[4 + axis] - t0;
        const double cx = (d1 * dy2 - d2 * dy1) / det;
        const double cy = (d2 * dx1 - d1 * dx2) / det;
        coefficients[3 * axis] = cx;
        coefficients[3 * axis + 1] = cy;
        coefficients[3 * axis + 2] = t0 - cx * s[0] - cy * s[1];
    }
    return true;
}

// Half the absolute cross product of two edges, so the winding does not matter.
double Area(const Triangle& t)
{
    const double* s = t.source.data();
    return std::fabs((s[2] - s[0]) * (s[5] - s[1]) - (s[4] - s[0]) * (s[3] - s[1])) / 2.0;
}

} // namespace

std::vector<Triangle> SquareTriangulation(int32_t triangles, double side, uint32_t seed)
{
    // Each cell gives two triangles, so an odd request loses one: 7 gives 3 cells and 6 triangles.
    // Anything below 2 still gives one cell.
    const int32_t cells = std::max(1, triangles / 2);
    int32_t columns = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(cells))));
    // Searches down from the rounded square root for a divisor, so that the grid has exactly the
    // wanted number of cells. 12 cells give 3 columns and 4 rows; 7 cells go from 3 down to 1
    // column and 7 rows. It stops at 1 at the latest.
    while (cells % columns != 0) {
        --columns;
    }
    const int32_t rows = cells / columns;
    const double w = side / columns;
    const double h = side / rows;
    std::mt19937 rng(seed);
    // In units of a cell: neighbours in a row or column stay at least 0.4 of a cell apart, as 1 +
    // 0.3 and 2 - 0.3 do.
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<std::array<double, 2>> vertices((columns + 1) * (rows + 1));
    for (int32_t r = 0; r <= rows; ++r) {
        for (int32_t c = 0; c <= columns; ++c) {
            // Border vertices stay put, so the outline remains the square. A grid of one row or
            // one column has no inner vertices and gets no jitter.
            const bool inner = r > 0 && r < rows && c > 0 && c < columns;
            vertices[r * (columns + 1) + c] = {(c + (inner ? jitter(rng) : 0.0)) * w,
                                               (r + (inner ? jitter(rng) : 0.0)) * h};
        }
    }
    // The target depends on the position alone, so a vertex shared by several triangles moves to
    // the same place in each and neighbours still share their edges. For side 1000, (0, 0) goes to
    // (3, 8).
    auto target = [side](const std::array<double, 2>& v) {
        return std::array<double, 2>{v[0] + 0.01 * side * std::sin(v[1] / side * 6.0) + 3.0,
                                     v[1] + 0.01 * side * std::cos(v[0] / side * 5.0) - 2.0};
    };
    std::vector<Triangle> result;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const auto& a = vertices[r * (columns + 1) + c];
            const auto& b = vertices[r * (columns + 1) + c + 1];
            const auto& d = vertices[(r + 1) * (columns + 1) + c];
            const auto& e = vertices[(r + 1) * (columns + 1) + c + 1];
            std::array<std::array<std::array<double, 2>, 3>, 2> halves;
            // Cuts along a-e or along b-d; both choices list the vertices in the same turning
            // direction.
            if (rng() % 2 == 0) {
                halves = {{{a, b, e}, {a, e, d}}};
            } else {
                halves = {{{a, b, d}, {b, e, d}}};
            }
            for (const auto& half : halves) {
                Triangle t;
                for (int k = 0; k < 3; ++k) {
                    const auto moved = target(half[k]);
                    t.source[2 * k] = half[k][0];
                    t.source[2 * k + 1] = half[k][1];
                    t.target[2 * k] = moved[0];
                    t.target[2 * k + 1] = moved[1];
                }
                result.push_back(t);
            }
        }
    }
    return result;
}

std::vector<Triangle> ReadTriangulationFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return {};
    }
    nlohmann::json file;
    // Malformed JSON, a wrong type or a vertex index out of range throws, and the handler below
    // then gives up the whole file rather than one triangle.
    try {
        in >> file;
        // The order assumed when the file does not name its columns. Named columns may come in
        // another order or with extra ones between, hence the lookup by name.
        std::vector<std::string> columns = {"source_x", "source_y", "target_x", "target_y"};
        if (file.contains("vertices_columns")) {
            columns = file["vertices_columns"].get<std::vector<std::string>>();
        }
        auto column = [&columns](const char* name) {
            for (size_t k = 0; k < columns.size(); ++k) {
                if (columns[k] == name) {
                    return static_cast<int>(k);
                }
            }
            return -1;
        };
        const int sx = column("source_x");
        const int sy = column("source_y");
        const int tx = column("target_x");
        const int ty = column("target_y");
        if (sx < 0 || sy < 0 || tx < 0 || ty < 0) {
            std::fprintf(stderr, "%s: no horizontal columns\n", path.c_str());
            return {};
        }
        const auto& vertices = file["vertices"];
        std::vector<Triangle> result;
        for (const auto& row : file["triangles"]) {
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                const auto& v = vertices.at(row.at(k).get<size_t>());
                t.source[2 * k] = v.at(sx).get<double>();
                t.source[2 * k + 1] = v.at(sy).get<double>();
                t.target[2 * k] = v.at(tx).get<double>();
                t.target[2 * k + 1] = v.at(ty).get<double>();
            }
            result.push_back(t);
        }
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        return {};
    }
}

std::unique_ptr<PiecewiseXForm> ModelOf(const std::vector<Triangle>& triangles)
{
    // Three parallel lists: index i in each belongs to piece i.
    std::vector<jxfr_XForm*> xforms;
    std::vector<Jmos_Region*> sources;
    std::vector<Jmos_Region*> destinations;
    Jerr_ErrorReport* err = nullptr;
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    xforms.push_back(jxfr_AffineCreate(identity, &err));
    sources.push_back(nullptr);
    destinations.push_back(nullptr);
    for (const Triangle& t : triangles) {
        double coefficients[6];
        // A skipped triangle takes no piece number, so later pieces move down: if the first
        // triangle is flat, the second becomes piece 1.
        if (!AffineOf(t, coefficients)) {
            continue;
        }
        xforms.push_back(jxfr_AffineCreate(coefficients, &err));
        sources.push_back(jmos_RegionFromVertices(3, t.source.data(), &err));
        destinations.push_back(jmos_RegionFromVertices(3, t.target.data(), &err));
    }
    std::unique_ptr<PiecewiseXForm> model;
    // The creation calls above share one err, so a single report from any of them means no model
    // is built.
    if (err == nullptr) {
        model = std::make_unique<PiecewiseXForm>(static_cast<int32_t>(xforms.size()), xforms.data(), sources.data(),
                                                 destinations.data());
    } else {
        jerr_PrintErrorReport(err, 0, 0);
        jerr_DeleteErrorReportEx(&err);
    }
    // These handles belong to this function and are freed whether or not a model was built.
    for (size_t i = 0; i < xforms.size(); ++i) {
        jxfr_XFormFree(&xforms[i], &err);
        jmos_RegionFree(sources[i]);
        jmos_RegionFree(destinations[i]);
    }
    jerr_DeleteErrorReportEx(&err);
    // The constructor is given no error argument, so the piece count shows whether it took
    // everything. Two usable triangles must give 3, the identity included.
    if (model != nullptr && model->PieceCount() != static_cast<int32_t>(xforms.size())) {
        std::fprintf(stderr, "the model did not take its %zu pieces\n", xforms.size());
        model.reset();
    }
    return model;
}

std::vector<double> UniformPoints(int32_t n, const Box& box, uint32_t seed)
{
    std::mt19937_64 rng(seed);
    // The box needs each minimum at or below its maximum and finite bounds.
    std::uniform_real_distribution<double> x(box.minX, box.maxX);
    std::uniform_real_distribution<double> y(box.minY, box.maxY);
    std::vector<double> points(2 * static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        points[2 * j] = x(rng);
        points[2 * j + 1] = y(rng);
    }
    return points;
}

std::vector<double> PointsInTriangles(int32_t n, const std::vector<Triangle>& triangles, uint32_t seed)
{
    std::vector<double> areas;
    for (const Triangle& t : triangles) {
        areas.push_back(Area(t));
    }
    std::mt19937_64 rng(seed);
    // Picks triangles in proportion to area: areas 1 and 3 get a quarter and three quarters of the
    // points. At least one triangle must have area, as an empty list leaves nothing to index.
    std::discrete_distribution<size_t> pick(areas.begin(), areas.end());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> points(2 * static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        const Triangle& t = triangles[pick(rng)];
        double u = unit(rng);
        double v = unit(rng);
        // u and v fill a parallelogram twice the triangle's size; the far half is folded back,
        // which keeps the spread uniform. (0.9, 0.6) becomes (0.1, 0.4).
        if (u + v > 1.0) {
            u = 1.0 - u;
            v = 1.0 - v;
        }
        const double* s = t.source.data();
        points[2 * j] = s[0] + u * (s[2] - s[0]) + v * (s[4] - s[0]);
        points[2 * j + 1] = s[1] + u * (s[3] - s[1]) + v * (s[5] - s[1]);
    }
    return points;
}

Box SourceBox(const std::vector<Triangle>& triangles)
{
    // Inverted infinities let the first vertex set all four bounds. An empty list returns them
    // unchanged, which is no valid range for UniformPoints.
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            box.minX = std::min(box.minX, t.source[2 * k]);
            box.maxX = std::max(box.maxX, t.source[2 * k]);
            box.minY = std::min(box.minY, t.source[2 * k + 1]);
            box.maxY = std::max(box.maxY, t.source[2 * k + 1]);
        }
    }
    return box;
}

std::string DataPath(const std::string& relative)
{
    // The separator is added here, so `relative` needs no leading slash. Existence is not checked;
    // ReadTriangulationFile reports a file it cannot open.
    return std::string(PW_SOURCE_DIR) + "/data/" + relative;
}

} // namespace pwbench
