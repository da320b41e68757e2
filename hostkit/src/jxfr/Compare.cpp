// Sameness and usability.
#include <vector>

#include "jxfr/XForm.h"
#include "support/Support.h"

using hk::xfr::Step;
using hk::xfr::StoredStep;

namespace {

constexpr const char* kIsSame = "jxfr_XFormIsSame";
constexpr const char* kIsUsable = "jxfr_XFormIsUsable";

// IEEE equality: NaN matches nothing, the two zeros match each other.
bool SameValues(const double* a, const double* b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

// The header fields must match before the values are read: a's doubleCount bounds the walk over
// both arrays, so unequal counts would run past the shorter one.
bool SameStep(const StoredStep* a, const StoredStep* b)
{
    if (a->kind != b->kind || a->order != b->order || a->hasInverse != b->hasInverse ||
        a->doubleCount != b->doubleCount) {
        return false;
    }
    return SameValues(hk::xfr::ValuesOf(a), hk::xfr::ValuesOf(b), a->doubleCount);
}

} // namespace

extern "C" {

// A result of 0 covers both different transforms and a refused argument; err tells them apart.
// Titles take no part, but step order does: the same two unequal steps in swapped order do not
// match.
JHK_API Jmsc_Boolean jxfr_XFormIsSame(const jxfr_XForm* a, const jxfr_XForm* b, Jerr_ErrorReport** err)
{
    return hk::Entry<Jmsc_Boolean>(kIsSame, {JTST_jxfr_XFormIsSame, a, b, 0, 0}, err, 0, [&]() -> Jmsc_Boolean {
        if (!hk::xfr::CheckLive(a, err, kIsSame, "First transform") ||
            !hk::xfr::CheckLive(b, err, kIsSame, "Second transform")) {
            return 0;
        }
        // One and the same transform matches itself even with a NaN coefficient, which SameValues
        // alone would deny.
        if (a == b) {
            return 1;
        }
        // Equal counts let one index bound the walk over both step lists.
        if (a->stepCount != b->stepCount) {
            return 0;
        }
        const StoredStep* sa = hk::xfr::FirstStepOf(a);
        const StoredStep* sb = hk::xfr::FirstStepOf(b);
        for (int32_t i = 0; i < a->stepCount; ++i) {
            if (!SameStep(sa, sb)) {
                return 0;
            }
            sa = hk::xfr::NextOf(sa);
            sb = hk::xfr::NextOf(sb);
        }
        return 1;
    });
}

JHK_API Jmsc_Boolean jxfr_XFormIsUsable(const jxfr_XForm* xform, Jerr_ErrorReport** err)
{
    return hk::Entry<Jmsc_Boolean>(
        kIsUsable, {JTST_jxfr_XFormIsUsable, xform, nullptr, 0, 0}, err, 0, [&]() -> Jmsc_Boolean {
            if (!hk::xfr::CheckLive(xform, err, kIsUsable, "Transform")) {
                return 0;
            }
            const std::vector<Step> steps = hk::xfr::StepsOf(xform);
            for (int32_t i = 0; i < xform->stepCount; ++i) {
                // Runs before the invertibility test, so a NaN or infinity is reported with its
                // coefficient index and not as a singular step. A negative result means none was
                // found; 0 is a valid index.
                const int32_t bad = hk::xfr::FirstNonFinite(steps[i]);
                if (bad >= 0) {
                    HK_FAILF(err, kIsUsable, "Step %d (%s): coefficient %d is not finite", static_cast<int>(i),
                             hk::xfr::KindName(steps[i]), static_cast<int>(bad));
                    return 0;
                }
                if (!hk::xfr::StepIsInvertible(steps[i])) {
                    HK_FAILF(err, kIsUsable, "Step %d (%s) is singular", static_cast<int>(i),
                             hk::xfr::KindName(steps[i]));
                    return 0;
                }
            }
            return 1;
        });
}

} // extern "C"
