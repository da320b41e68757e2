#include "piecewise/kit/ModelBytes.h"

#include "model/ModelFile.h"

namespace piecewise::kit {

std::string ModelToBytes(const Model& model)
{
    return EncodeModel(model.XForm(), "cannot encode the model");
}

Model ModelFromBytes(std::string_view bytes, const std::string& label)
{
    return Model(DecodeModel(bytes, label));
}

} // namespace piecewise::kit
