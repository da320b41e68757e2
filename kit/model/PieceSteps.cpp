/*
 * Describes one piece of a model as a list of its transform steps, in step order. PieceSteps
 * checks the piece number, then has two helpers read each step's kind and coefficients.
 */
#include "piecewise/kit/PieceSteps.h"

#include "piecewise/kit/Error.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

namespace {
std::vector<double> StepCoefficients(const jxfr_XForm* xform, int32_t step, int32_t set)
{
    int32_t count = 0;
    const double* coefficients = jxfr_XFormStepCoefficients(xform, step, set, &count);
    // A set that is absent or has no entries becomes an empty vector.
    if (coefficients == nullptr || count < 1) {
        return {};
    }
    // Copied, so the result does not point into the transform.
    return std::vector<double>(coefficients, coefficients + count);
}

std::string StepKindText(const jxfr_XForm* xform, int32_t step)
{
    switch (jxfr_XFormStepKind(xform, step)) {
    case JXFR_STEP_AFFINE:
        return "affine";
    case JXFR_STEP_PROJECTIVE:
        return "projective";
    case JXFR_STEP_POLYNOMIAL:
        // The order is part of the name: order 2 gives "poly2".
        return "poly" + std::to_string(jxfr_XFormStepOrder(xform, step));
    }
    return "unknown";
}
} // namespace

std::vector<PieceStep> PieceSteps(const Model& model, int32_t piece)
{
    if (piece < 0 || piece >= model.PieceCount()) {
        throw Error("piece " + std::to_string(piece) + ": the model has pieces 0 to " +
                    std::to_string(model.PieceCount() - 1));
    }
    const jxfr_XForm* xform = model.XForm().PieceXForm(piece);
    std::vector<PieceStep> steps;
    for (int32_t s = 0; s < jxfr_XFormStepCount(xform); ++s) {
        PieceStep step;
        step.kind = StepKindText(xform, s);
        step.forward = StepCoefficients(xform, s, 0);
        // Only polynomial steps have set 1 read; for other kinds the inverse stays empty.
        if (jxfr_XFormStepKind(xform, s) == JXFR_STEP_POLYNOMIAL) {
            step.inverse = StepCoefficients(xform, s, 1);
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

} // namespace piecewise::kit
