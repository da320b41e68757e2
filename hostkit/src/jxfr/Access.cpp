// Read access. No call log or fault plan: these have no error argument and change nothing.
#include "jxfr/XForm.h"

using hk::xfr::Step;
using hk::xfr::StepsOf;

namespace {

// The gate for all step getters: liveness is tested first, because stepCount may be read only from
// a live transform. Null stands for a dead transform or a step outside [0, stepCount).
const Step* StepAt(const jxfr_XForm* xform, int32_t step)
{
    if (!hk::xfr::IsLiveXForm(xform) || step < 0 || step >= xform->stepCount) {
        return nullptr;
    }
    return &StepsOf(xform)[step];
}

} // namespace

extern "C" {

JHK_API int32_t jxfr_XFormStepCount(const jxfr_XForm* xform)
{
    return hk::xfr::IsLiveXForm(xform) ? xform->stepCount : 0;
}

JHK_API Jxfr_StepKind jxfr_XFormStepKind(const jxfr_XForm* xform, int32_t step)
{
    const Step* s = StepAt(xform, step);
    // Kind 0 is the answer when there is no such step.
    return s != nullptr ? static_cast<Jxfr_StepKind>(s->kind) : static_cast<Jxfr_StepKind>(0);
}

JHK_API int32_t jxfr_XFormStepOrder(const jxfr_XForm* xform, int32_t step)
{
    const Step* s = StepAt(xform, step);
    return s != nullptr ? s->order : 0;
}

// Set 0 selects the forward values; set 1 the inverse ones, which only a polynomial step with
// hasInverse set gives out. Any other set returns null. The count is cleared first, so each
// failing path leaves it 0, and both sets report the length from ForwardCount.
JHK_API const double* jxfr_XFormStepCoefficients(const jxfr_XForm* xform, int32_t step, int32_t set, int32_t* count)
{
    if (count != nullptr) {
        *count = 0;
    }
    const Step* s = StepAt(xform, step);
    if (s == nullptr) {
        return nullptr;
    }
    const double* values = nullptr;
    if (set == 0) {
        values = s->forward;
    } else if (set == 1 && s->kind == JXFR_STEP_POLYNOMIAL && s->hasInverse) {
        values = s->inverse;
    }
    if (values != nullptr && count != nullptr) {
        *count = hk::xfr::ForwardCount(*s);
    }
    return values;
}

JHK_API int32_t jxfr_XFormTitleCount(const jxfr_XForm* xform)
{
    return hk::xfr::IsLiveXForm(xform) ? hk::xfr::TitleCount(xform) : 0;
}

JHK_API const Jtxt_Char* jxfr_XFormTitle(const jxfr_XForm* xform, int32_t index)
{
    // Just liveness is checked here; the index goes to TitleAt as given.
    return hk::xfr::IsLiveXForm(xform) ? hk::xfr::TitleAt(xform, index) : nullptr;
}

} // extern "C"
