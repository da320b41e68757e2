// Model files: the model's persisted object stored through the host's object storage, with the
// model's CRS in a header before it when it has one.
#ifndef PIECEWISE_KIT_MODELFILE_H
#define PIECEWISE_KIT_MODELFILE_H

#include <memory>
#include <string>
#include <string_view>

#include "piecewise/kit/Model.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

struct StoredModel {
    std::unique_ptr<PiecewiseXForm> xform;
    ModelCrs crs;
};

// Both throw Error with one line naming the file and what went wrong. Store replaces an
// existing file only when the whole new one is written.
void StoreModel(const PiecewiseXForm& model, const std::string& path, const ModelCrs& crs = {});
StoredModel LoadModelFile(const std::string& path);
// For commands that have no use for the CRS.
std::unique_ptr<PiecewiseXForm> LoadModel(const std::string& path);

// A model file's bytes in memory; the messages start with context or label.
std::string EncodeModel(const PiecewiseXForm& model, const std::string& context, const ModelCrs& crs = {});
StoredModel DecodeModelFile(std::string_view bytes, const std::string& label);

} // namespace piecewise::kit

#endif
