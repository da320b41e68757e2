// Read access. No call log or fault plan: these have no error argument and change nothing.
#include "jxfr/XForm.h"

using hk::xfr::StoredStep;

namespace {

// The liveness test comes first because || stops at the first true operand, so stepCount is read
// only from a transform that passed it. With stepCount 2, steps 0 and 1 are found, while -1 and 2
// give null.
const StoredStep* StepAt(const jxfr_XForm* xform, int32_t step)
{
    if (!hk::xfr::IsLiveXForm(xform) || step < 0 || step >= xform->stepCount) {
        return nullptr;
    }
    return hk::xfr::StoredStepAt(xform, step);
}

} // namespace

extern "C" {

JHK_API int32_t jxfr_XFormStepCount(const jxfr_XForm* xform)
{
    return hk::xfr::IsLiveXForm(xform) ? xform->stepCount : 0;
}

JHK_API Jxfr_StepKind jxfr_XFormStepKind(const jxfr_XForm* xform, int32_t step)
{
    const StoredStep* s = StepAt(xform, step);
    return s != nullptr ? static_cast<Jxfr_StepKind>(s->kind) : static_cast<Jxfr_StepKind>(0);
}

JHK_API int32_t jxfr_XFormStepOrder(const jxfr_XForm* xform, int32_t step)
{
    const StoredStep* s = StepAt(xform, step);
    return s != nullptr ? s->order : 0;
}

JHK_API const double* jxfr_XFormStepCoefficients(const jxfr_XForm* xform, int32_t step, int32_t set, int32_t* count)
{
    // Cleared before any lookup, so every path that returns null leaves the count at 0.
    if (count != nullptr) {
        *count = 0;
    }
    const StoredStep* s = StepAt(xform, step);
    if (s == nullptr) {
        return nullptr;
    }
    const int32_t forward = hk::xfr::ForwardCount(s->kind, s->order);
    const double* values = nullptr;
    if (set == 0) {
        values = hk::xfr::ValuesOf(s);
    } else if (set == 1 && s->kind == JXFR_STEP_POLYNOMIAL && s->hasInverse) {
        // The inverse values lie directly behind the forward ones: if ForwardCount gives 12, they
        // start at index 12. Both sets have the same length, which is why forward also serves as
        // the count for set 1.
        values = hk::xfr::ValuesOf(s) + forward;
    }
    if (values != nullptr && count != nullptr) {
        *count = forward;
    }
    return values;
}

JHK_API int32_t jxfr_XFormTitleCount(const jxfr_XForm* xform)
{
    return hk::xfr::IsLiveXForm(xform) ? hk::xfr::TitleCount(xform) : 0;
}

JHK_API const Jtxt_Char* jxfr_XFormTitle(const jxfr_XForm* xform, int32_t index)
{
    return hk::xfr::IsLiveXForm(xform) ? hk::xfr::TitleAt(xform, index) : nullptr;
}

} // extern "C"
