// A model as the bytes of its model file, for hosts that keep models in memory, databases or
// messages rather than in files.
#ifndef PIECEWISE_KIT_MODELBYTES_H
#define PIECEWISE_KIT_MODELBYTES_H

#include <string>
#include <string_view>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

// Exactly what Model::Store writes. Throws Error.
PIECEWISE_KIT_API std::string ModelToBytes(const Model& model);
// The same with crs in place of the model's own.
PIECEWISE_KIT_API std::string ModelToBytes(const Model& model, const ModelCrs& crs);
// Trusts nothing in the bytes; throws Error starting with label for bytes that are not a model.
PIECEWISE_KIT_API Model ModelFromBytes(std::string_view bytes, const std::string& label = "model bytes");

} // namespace piecewise::kit

#endif
