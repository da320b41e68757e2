// The output grid of a warp, chosen as gdalwarp chooses it.
#ifndef PIECEWISE_KIT_WARPGRID_H
#define PIECEWISE_KIT_WARPGRID_H

#include <array>
#include <cstdint>

#include <gdal.h>

#include "piecewise/kit/WarpOptions.h"
#include "raster/ModelTransformer.h"

namespace piecewise::kit {

struct Grid {
    int32_t width = 0;
    int32_t height = 0;
    std::array<double, 6> geoTransform{};
};

// Square pixels keeping the input's detail over the input's outline mapped through the model,
// then the options' extent, resolution, alignment and size, checked beforehand. Throws Error
// when the model maps the image to no area or the grid would have no pixel or too many.
Grid ChooseGrid(GDALDatasetH source, ModelTransformer& transformer, const WarpOptions& options);

} // namespace piecewise::kit

#endif
