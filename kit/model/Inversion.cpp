/*
 * Inverts a private copy of a model, leaving the caller's untouched, and returns it with what the
 * inversion left out.
 */
#include "piecewise/kit/Inversion.h"

#include <memory>
#include <utility>

#include "model/ModelInverse.h"
#include "piecewise/kit/Error.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

Inversion InverseOf(const Model& model, const std::string& label)
{
    auto copy = std::make_unique<PiecewiseXForm>(model.XForm());
    // A copy that ran out of memory shows here as a differing piece count.
    if (copy->PieceCount() != model.PieceCount()) {
        throw Error(label + ": cannot copy the model: out of memory");
    }
    Inversion inversion;
    inversion.leftOut = InvertModel(*copy, label);
    inversion.note = LeftOutNote(inversion.leftOut);
    inversion.model = Model(std::move(copy));
    // Set after the assignment above, which would replace it.
    inversion.model.SetCrs(model.Crs().Swapped());
    return inversion;
}

} // namespace piecewise::kit
