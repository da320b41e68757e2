// World files: the six numbers that place a raster's pixels on the map.
#ifndef PIECEWISE_KIT_WORLDFILE_H
#define PIECEWISE_KIT_WORLDFILE_H

#include <array>
#include <string>

namespace piecewise::kit {

// affine: x = a0 col + a1 row + a2, y = a3 col + a4 row + a5, for the centre of pixel (col, row).
// The file lists A = a0, D = a3, B = a1, E = a4, C = a2, F = a5, one per line.
std::string WorldFileText(const std::array<double, 6>& affine);
// Throws Error naming the file when it does not hold six numbers.
std::array<double, 6> ParseWorldFile(const std::string& text, const std::string& label);
// "map.png" -> "map.pgw"; any other name gets ".wld" appended.
std::string WorldFilePathFor(const std::string& imagePath);

} // namespace piecewise::kit

#endif
