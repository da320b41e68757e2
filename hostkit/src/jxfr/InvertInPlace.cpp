// Inversion in place.
#include <vector>

#include "jxfr/XForm.h"
#include "support/Support.h"

using hk::xfr::Step;
using hk::xfr::StepsOf;

namespace {

constexpr const char* kInvert = "jxfr_XFormInvert";

} // namespace

extern "C" {

JHK_API int32_t jxfr_XFormInvert(const jxfr_XForm* in, jxfr_XForm* out, Jerr_ErrorReport** err)
{
    return hk::Entry<int32_t>(kInvert, {JTST_jxfr_XFormInvert, in, out, 0, 0}, err, -1, [&]() -> int32_t {
        if (!hk::xfr::CheckLive(in, err, kInvert, "Transform")) {
            return -1;
        }
        if (out != in) {
            HK_FAIL(err, kInvert, "Only inversion in place (out == in) is supported");
            return -1;
        }
        const int32_t n = in->stepCount;
        const std::vector<Step> steps = StepsOf(in);
        // Every inverse is made in scratch first, so that a failing step leaves the transform as
        // it was.
        std::vector<Step> inverse(static_cast<std::size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const Step& step = steps[i];
            Step& target = inverse[static_cast<std::size_t>(n - 1 - i)];
            if (hk::xfr::FirstNonFinite(step) >= 0) {
                HK_FAILF(err, kInvert, "Step %d (%s) has a coefficient that is not finite", static_cast<int>(i),
                         hk::xfr::KindName(step));
                return -1;
            }
            if (hk::xfr::InvertStep(step, target)) {
                continue;
            }
            if (step.kind == JXFR_STEP_POLYNOMIAL) {
                HK_FAILF(err, kInvert, "Step %d (polynomial) has no inverse set", static_cast<int>(i));
            } else {
                HK_FAILF(err, kInvert, "Step %d (%s) is singular", static_cast<int>(i), hk::xfr::KindName(step));
            }
            return -1;
        }
        // An inverse keeps every step's kind and size, so that the steps fit where they were.
        if (!hk::xfr::ReplaceSteps(out, inverse)) {
            HK_FAIL(err, kInvert, "The inverse steps do not fit the transform");
            return -1;
        }
        return 0;
    });
}

} // extern "C"
