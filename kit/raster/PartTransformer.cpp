/*
 * Lets a part of a grid be warped as if the whole grid were, by shifting pixel positions by the
 * part's origin around a call to the whole grid's transformer.
 */
#include "raster/PartTransformer.h"

#include <cstring>

namespace piecewise::kit {

PartTransformer::PartTransformer(ModelTransformer& transformer, const PixelBox& part)
    : info{}
    , whole(&transformer)
    , column(part.column)
    , row(part.row)
{
    std::memcpy(info.abySignature, GDAL_GTI2_SIGNATURE, strlen(GDAL_GTI2_SIGNATURE));
    info.pszClassName = "PiecewisePartTransformer";
    info.pfnTransform = TransformPart;
}

int TransformPart(void* argument, int destinationToSource, int count, double* x, double* y, double* z, int* success)
{
    // The GDALTransformerInfo header is the first member, so the pointer GDAL passes back is also
    // the PartTransformer.
    auto* self = static_cast<PartTransformer*>(argument);
    // Whole pixel offsets: the sums are exact, the same doubles a whole-grid warp passes.
    if (destinationToSource) {
        // With a part starting at column 512, its pixel position 0.5 reaches the model as 512.5.
        for (int i = 0; i < count; ++i) {
            x[i] += self->column;
            y[i] += self->row;
        }
        return TransformThroughModel(self->whole, destinationToSource, count, x, y, z, success);
    }
    const int result = TransformThroughModel(self->whole, destinationToSource, count, x, y, z, success);
    for (int i = 0; i < count; ++i) {
        x[i] -= self->column;
        y[i] -= self->row;
    }
    return result;
}

} // namespace piecewise::kit
