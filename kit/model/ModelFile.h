// Model files: the model's persisted object stored through the host's object storage.
#ifndef PIECEWISE_KIT_MODELFILE_H
#define PIECEWISE_KIT_MODELFILE_H

#include <memory>
#include <string>
#include <string_view>

#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// Both throw Error with one line naming the file and what went wrong. Store replaces an
// existing file only when the whole new one is written.
void StoreModel(const PiecewiseXForm& model, const std::string& path);
std::unique_ptr<PiecewiseXForm> LoadModel(const std::string& path);

// A model file's bytes in memory; the messages start with context or label.
std::string EncodeModel(const PiecewiseXForm& model, const std::string& context);
std::unique_ptr<PiecewiseXForm> DecodeModel(std::string_view bytes, const std::string& label);

} // namespace piecewise::kit

#endif
