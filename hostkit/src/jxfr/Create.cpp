// Constructors and titles.
#include <span>
#include <vector>

#include "jxfr/XForm.h"
#include "support/Support.h"

using hk::xfr::Step;

namespace {

// All four constructors report under this one name and log the same call id; the numbers in the
// call record differ, such as the step kind and 1 for an affine step, or the count and 0 for a
// chain.
constexpr const char* kCreate = "jxfr_XFormCreate";
constexpr const char* kAddTitle = "jxfr_XFormAddTitle";

// The common end of the three single-step constructors: it views the caller's Step as a span of
// length 1 and turns a null from NewXForm into a report, so its callers can return the result
// unchanged.
jxfr_XForm* OneStep(const Step& step, Jerr_ErrorReport** err)
{
    jxfr_XForm* xform = hk::xfr::NewXForm(std::span<const Step>(&step, 1));
    if (xform == nullptr) {
        HK_FAIL(err, kCreate, "No memory");
    }
    return xform;
}

} // namespace

extern "C" {

// The 6 is not enforced, since an array parameter is a plain pointer: the caller must supply six
// readable values. Non-finite or singular coefficients get no report of their own here;
// jxfr_XFormIsUsable is the call that looks for them.
JHK_API jxfr_XForm* jxfr_AffineCreate(const double coefficients[6], Jerr_ErrorReport** err)
{
    return hk::Entry<jxfr_XForm*>(kCreate, {JTST_jxfr_XFormCreate, nullptr, nullptr, JXFR_STEP_AFFINE, 1}, err, nullptr,
                                  [&]() -> jxfr_XForm* {
                                      if (coefficients == nullptr) {
                                          HK_FAIL(err, kCreate, "Affine coefficients are null");
                                          return nullptr;
                                      }
                                      Step step;
                                      hk::xfr::MakeAffine(step, coefficients);
                                      return OneStep(step, err);
                                  });
}

JHK_API jxfr_XForm* jxfr_ProjectiveCreate(const double coefficients[9], Jerr_ErrorReport** err)
{
    return hk::Entry<jxfr_XForm*>(kCreate, {JTST_jxfr_XFormCreate, nullptr, nullptr, JXFR_STEP_PROJECTIVE, 1}, err,
                                  nullptr, [&]() -> jxfr_XForm* {
                                      if (coefficients == nullptr) {
                                          HK_FAIL(err, kCreate, "Projective coefficients are null");
                                          return nullptr;
                                      }
                                      Step step;
                                      hk::xfr::MakeProjective(step, coefficients);
                                      return OneStep(step, err);
                                  });
}

// No array length is passed, so each array must be as long as the order requires.
JHK_API jxfr_XForm* jxfr_PolynomialCreate(int32_t order, const double* forwardX, const double* forwardY,
                                          const double* inverseX, const double* inverseY, Jerr_ErrorReport** err)
{
    return hk::Entry<jxfr_XForm*>(kCreate, {JTST_jxfr_XFormCreate, nullptr, nullptr, JXFR_STEP_POLYNOMIAL, order}, err,
                                  nullptr, [&]() -> jxfr_XForm* {
                                      if (order < 1 || order > 3) {
                                          HK_FAILF(err, kCreate, "Polynomial order %d is outside 1 to 3",
                                                   static_cast<int>(order));
                                          return nullptr;
                                      }
                                      if (forwardX == nullptr || forwardY == nullptr) {
                                          HK_FAIL(err, kCreate, "Forward coefficients are null");
                                          return nullptr;
                                      }
                                      // Comparing the two null tests for inequality catches
                                      // exactly one missing array; both null passes, as a
                                      // polynomial without an inverse.
                                      if ((inverseX == nullptr) != (inverseY == nullptr)) {
                                          HK_FAIL(err, kCreate, "Inverse coefficients must be both given or both null");
                                          return nullptr;
                                      }
                                      Step step;
                                      hk::xfr::MakePolynomial(step, order, forwardX, forwardY, inverseX, inverseY);
                                      return OneStep(step, err);
                                  });
}

// Flattens the inputs into one new transform, steps in array order: inputs of 2 and 3 steps fill
// indices 0 to 1 and 2 to 4. The inputs are only read, and one may appear twice, which repeats its
// steps.
JHK_API jxfr_XForm* jxfr_ChainCreate(int32_t count, const jxfr_XForm* const* xforms, Jerr_ErrorReport** err)
{
    return hk::Entry<jxfr_XForm*>(
        kCreate, {JTST_jxfr_XFormCreate, xforms, nullptr, count, 0}, err, nullptr, [&]() -> jxfr_XForm* {
            if (count < 1) {
                HK_FAILF(err, kCreate, "Chain count %d is below 1", static_cast<int>(count));
                return nullptr;
            }
            if (xforms == nullptr) {
                HK_FAIL(err, kCreate, "Chain transforms are null");
                return nullptr;
            }
            // Summed in 64 bits so that the limit test sees the true total: two inputs of
            // 1500000000 steps make 3000000000, which an int32_t cannot hold.
            int64_t steps = 0;
            // Every entry is checked before the chain is built, so a refusal has no transform to
            // release, and stepCount is read only from live transforms.
            for (int32_t i = 0; i < count; ++i) {
                if (xforms[i] == nullptr) {
                    HK_FAILF(err, kCreate, "Chain transform %d is null", static_cast<int>(i));
                    return nullptr;
                }
                if (!hk::xfr::IsLiveXForm(xforms[i])) {
                    HK_FAILF(err, kCreate, "Chain transform %d is not a live transform", static_cast<int>(i));
                    return nullptr;
                }
                steps += xforms[i]->stepCount;
            }
            if (steps > INT32_MAX) {
                HK_FAIL(err, kCreate, "Chain has too many steps");
                return nullptr;
            }
            std::vector<Step> all;
            all.reserve(static_cast<std::size_t>(steps));
            for (int32_t i = 0; i < count; ++i) {
                const std::vector<Step> these = hk::xfr::StepsOf(xforms[i]);
                all.insert(all.end(), these.begin(), these.end());
            }
            jxfr_XForm* chain = hk::xfr::NewXForm(all);
            if (chain == nullptr) {
                HK_FAIL(err, kCreate, "No memory");
                return nullptr;
            }
            // NewXForm received only the steps, so the titles are added afterwards, again in array
            // order.
            for (int32_t i = 0; i < count; ++i) {
                if (!hk::xfr::AppendTitles(chain, xforms[i])) {
                    // The chain has not been handed out yet, so it is released here; returning
                    // null alone would leak it.
                    hk::xfr::FreeXForm(chain);
                    HK_FAIL(err, kCreate, "No memory");
                    return nullptr;
                }
            }
            return chain;
        });
}

// Returns 0 on success and -1 on failure, unlike the Jmsc_Boolean calls, where 1 is the good
// answer. The transform is checked before the title, so when both are bad the transform is the one
// reported.
JHK_API int32_t jxfr_XFormAddTitle(jxfr_XForm* xform, const Jtxt_Char* title, Jerr_ErrorReport** err)
{
    return hk::Entry<int32_t>(kAddTitle, {JTST_jxfr_XFormAddTitle, xform, title, 0, 0}, err, -1, [&]() -> int32_t {
        if (!hk::xfr::CheckLive(xform, err, kAddTitle, "Transform")) {
            return -1;
        }
        if (title == nullptr) {
            HK_FAIL(err, kAddTitle, "Title is null");
            return -1;
        }
        if (!hk::xfr::AppendTitle(xform, title)) {
            HK_FAIL(err, kAddTitle, "No memory");
            return -1;
        }
        return 0;
    });
}

} // extern "C"
