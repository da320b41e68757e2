/*
 * Builds a model from a given piece 0 and the chosen later pieces of another, collecting borrowed
 * pointers in three parallel arrays and passing them to the class in one call.
 */
#include "model/ModelCopy.h"

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

std::unique_ptr<PiecewiseXForm> CopyWithPieceZero(const PiecewiseXForm& model, const jxfr_XForm* pieceZero,
                                                  const std::vector<bool>& keep)
{
    // The class copies what it is given; the casts only meet its signature.
    std::vector<jxfr_XForm*> xforms{const_cast<jxfr_XForm*>(pieceZero)};
    std::vector<Jmos_Region*> sources{nullptr}, destinations{nullptr};
    for (int32_t i = 1; i < model.PieceCount(); ++i) {
        // A keep list that is not empty needs an entry for every piece, though keep[0] is never
        // read. Kept pieces close up: with keep {true, false, true}, piece 2 becomes piece 1.
        if (!keep.empty() && !keep[i]) {
            continue;
        }
        xforms.push_back(const_cast<jxfr_XForm*>(model.PieceXForm(i)));
        sources.push_back(const_cast<Jmos_Region*>(model.PieceSourceRegion(i)));
        destinations.push_back(const_cast<Jmos_Region*>(model.PieceDestinationRegion(i)));
    }
    int32_t count = static_cast<int32_t>(xforms.size());
    auto copy = std::make_unique<PiecewiseXForm>(count, xforms.data(), sources.data(), destinations.data());
    if (copy->PieceCount() != count) {
        throw Error("cannot copy the model's pieces: out of memory");
    }
    return copy;
}

} // namespace piecewise::kit
