// Mapping that refuses a point without an image, rather than giving NaN for it: a point outside
// every piece of a model whose piece 0 gives no value (made with OutsideKind::None).
#ifndef PIECEWISE_KIT_STRICTMAP_H
#define PIECEWISE_KIT_STRICTMAP_H

#include <cstdint>
#include <span>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

// The index of the first x, y pair of mapped points with a NaN, or -1 when every one has an image.
PIECEWISE_KIT_API int64_t FirstPointWithoutImage(std::span<const double> xy);

// Model::Map, then throws Error "point K is outside every piece of the model and has no image"
// for the first such point (K counts from 0); xy then holds the mapped points.
PIECEWISE_KIT_API void MapStrict(const Model& model, std::span<double> xy);
PIECEWISE_KIT_API void MapInverseStrict(const Model& model, std::span<double> xy);

} // namespace piecewise::kit

#endif
