// Where an output window's pixels come from in the source: the box of their exact source
// positions, the source window the warp kernel reads for them, and the kernel's scale.
#ifndef PIECEWISE_KIT_SOURCEBOUNDS_H
#define PIECEWISE_KIT_SOURCEBOUNDS_H

#include <cstdint>
#include <optional>

#include <gdal.h>
#include <gdalwarper.h>

#include "raster/ModelTransformer.h"

namespace piecewise::kit {

struct PixelBox {
    int32_t column = 0;
    int32_t row = 0;
    int32_t columns = 0;
    int32_t rows = 0;
};

struct SourceBox {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The box of the exact source positions of the output window's pixels (the transformer's
// destination must be the grid's): every pixel corner along the edges, so that the box is exact
// wherever the mapping does not fold, and a grid of interior points for where it bends back.
// Empty when no point has a source position.
std::optional<SourceBox> SourceBoxOf(ModelTransformer& transformer, const PixelBox& window);

// The warp kernel's scale, output pixels per source pixel, fixed for a whole grid so that any
// part of it is warped with the same kernel: the grid's size over the part of the source it
// covers, as GDAL's warper derives it for one chunk. 1 where the grid covers none of the source.
struct KernelScale {
    double x = 1;
    double y = 1;
};
KernelScale WholeGridKernelScale(ModelTransformer& transformer, int32_t gridWidth, int32_t gridHeight,
                                 int32_t sourceWidth, int32_t sourceHeight);

// GDAL's warp options that make each of its chunks of the grid warp as the whole would: the
// scale as XSCALE and YSCALE (digits that read back to the same double), and, unless the model
// maps the grid as one affine (checked at 33 x 33 points), when the corners GDAL samples bound
// every chunk exactly, SAMPLE_STEPS at every pixel of the edges of a chunk up to 1024 pixels a
// side, so that the source window GDAL reads for a chunk holds every pixel the kernel reaches
// even where the model bends between its default 21 samples.
void SetWholeGridOptions(char**& warpOptions, ModelTransformer& transformer, const KernelScale& scale,
                         int32_t gridWidth, int32_t gridHeight);

// The source window the kernel reads for an output window: its box, widened by the kernel's
// reach at that scale, clipped to the source. Empty when it holds no source pixel.
std::optional<PixelBox> SourceWindowOf(ModelTransformer& transformer, const PixelBox& window, GDALResampleAlg kernel,
                                       const KernelScale& scale, int32_t sourceWidth, int32_t sourceHeight);

} // namespace piecewise::kit

#endif
