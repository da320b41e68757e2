// Triangulated models for the benchmarks: synthetic ones over a square and real ones from
// triangulation files, each triangle a piece whose affine maps its source vertices onto its
// target vertices exactly; points spread uniformly over them.
#ifndef PWBENCH_TRIANGULATED_MODELS_H
#define PWBENCH_TRIANGULATED_MODELS_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "piecewise/PiecewiseXForm.h"

namespace pwbench {

struct Triangle {
    std::array<double, 6> source; // x0 y0 x1 y1 x2 y2
    std::array<double, 6> target;
};

struct Box {
    double minX, minY, maxX, maxY;
};

// About `triangles` triangles (an even number) over the square [0, side]^2: a grid of cells with
// jittered inner vertices, each cell cut along a random diagonal; the targets are the sources
// moved by a smooth displacement.
std::vector<Triangle> SquareTriangulation(int32_t triangles, double side, uint32_t seed);

// The triangles of a triangulation file (source and target columns as the file names them);
// empty with a message on stderr when the file cannot be read.
std::vector<Triangle> ReadTriangulationFile(const std::string& path);

// Piece 0 the identity without a region, then one piece per non-degenerate triangle: its affine,
// its source triangle and its target triangle. Null when the host refuses a piece.
std::unique_ptr<PiecewiseXForm> ModelOf(const std::vector<Triangle>& triangles);

// n points uniform over the box, and n points uniform over the triangles' area.
std::vector<double> UniformPoints(int32_t n, const Box& box, uint32_t seed);
std::vector<double> PointsInTriangles(int32_t n, const std::vector<Triangle>& triangles, uint32_t seed);

Box SourceBox(const std::vector<Triangle>& triangles);

// The path of a file under the source tree's data folder.
std::string DataPath(const std::string& relative);

} // namespace pwbench

#endif
