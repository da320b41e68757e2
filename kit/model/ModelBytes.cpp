/*
 * Turns a model into the bytes of a model file and back through the file encoder and decoder, so
 * the CRS header is written and read in one place.
 */
#include "piecewise/kit/ModelBytes.h"

#include <utility>

#include "model/ModelFile.h"

namespace piecewise::kit {

std::string ModelToBytes(const Model& model)
{
    return ModelToBytes(model, model.Crs());
}

std::string ModelToBytes(const Model& model, const ModelCrs& crs)
{
    return EncodeModel(model.XForm(), "cannot encode the model", crs);
}

Model ModelFromBytes(std::string_view bytes, const std::string& label)
{
    StoredModel stored = DecodeModelFile(bytes, label);
    Model model(std::move(stored.xform));
    model.SetCrs(std::move(stored.crs));
    return model;
}

} // namespace piecewise::kit
