#include "ModelInverse.h"

#include "ToolError.h"

namespace pwx {

void InvertModel(PiecewiseXForm& model, const std::string& label) {
    if (model.Invert() != 0) {
        throw ToolError(label + ": the model cannot be inverted (a piece's transform is singular or has no inverse set)");
    }
}

} // namespace pwx
