// A raster window's pixels mapped through a model: one x, y pair per pixel, row after row.
#ifndef PIECEWISE_KIT_MODELWINDOW_H
#define PIECEWISE_KIT_MODELWINDOW_H

#include <array>
#include <cstdint>
#include <span>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

struct WindowRect {
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    // Pixel (col, row) to the model's input: x = a0 col + a1 row + a2, y = a3 col + a4 row + a5.
    std::array<double, 6> affine{1, 0, 0, 0, 1, 0};
};

// points holds 2 columns rows doubles. Sets the model's appended affine, so that it takes a
// model rather than a const one. Throws Error for a short span or when the model fails.
PIECEWISE_KIT_API void MapWindow(Model& model, const WindowRect& window, std::span<double> points);

} // namespace piecewise::kit

#endif
