// The model's transformer for a part of a grid warped into a target of the part's size: the
// part's pixels go to the model as the grid's own, so that each gets the very source position a
// warp of the whole grid gives it.
#ifndef PIECEWISE_KIT_PARTTRANSFORMER_H
#define PIECEWISE_KIT_PARTTRANSFORMER_H

#include <gdal_alg.h>

#include "raster/ModelTransformer.h"
#include "raster/SourceBounds.h"

namespace piecewise::kit {

// Not for GDAL's worker threads: it cannot be cloned, so the part is warped on one thread.
struct PartTransformer {
    GDALTransformerInfo info; // first: GDAL reads the header through the argument pointer
    ModelTransformer* whole = nullptr;
    double column = 0; // the part's first pixel in the grid
    double row = 0;
    PartTransformer(ModelTransformer& transformer, const PixelBox& part);
};

int TransformPart(void* argument, int destinationToSource, int count, double* x, double* y, double* z, int* success);

} // namespace piecewise::kit

#endif
