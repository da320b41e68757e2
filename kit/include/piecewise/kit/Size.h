// A raster's size in pixels.
#ifndef PIECEWISE_KIT_SIZE_H
#define PIECEWISE_KIT_SIZE_H

#include <cstdint>

namespace piecewise::kit {

struct Size {
    int32_t columns = 0;
    int32_t rows = 0;
};

} // namespace piecewise::kit

#endif
