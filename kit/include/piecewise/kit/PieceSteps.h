// The numbers behind a piece's kind: each step of its transform with its coefficients, for hosts
// that show, plot or export them.
#ifndef PIECEWISE_KIT_PIECESTEPS_H
#define PIECEWISE_KIT_PIECESTEPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

struct PieceStep {
    std::string kind;            // "affine", "projective", "poly1" .. "poly3"
    std::vector<double> forward; // affine: 6, projective: 9, polynomial: the X terms then the Y terms
    std::vector<double> inverse; // a polynomial's inverse set; empty when it has none, and for the others
};

// Throws Error for a piece index outside the model.
PIECEWISE_KIT_API std::vector<PieceStep> PieceSteps(const Model& model, int32_t piece);

} // namespace piecewise::kit

#endif
