// Copy and release.

#include "jxfr/XForm.h"
#include "support/Support.h"

namespace {

constexpr const char* kCopy = "jxfr_XFormCopy";
constexpr const char* kFree = "jxfr_XFormFree";

// The release's report is a single block that its callers hand to jmsc_HeapFree, so it never has
// anything beneath it: when *err already holds a report, that one stays and no new one is made.
void LeaveSingleReport(Jerr_ErrorReport** err, const char* message, int32_t line = __builtin_LINE())
{
    if (err != nullptr && *err == nullptr) {
        hk::Fail(err, kFree, line, message);
    }
}

} // namespace

extern "C" {

JHK_API jxfr_XForm* jxfr_XFormCopy(const jxfr_XForm* xform, jxfr_XForm* into, Jerr_ErrorReport** err)
{
    return hk::Entry<jxfr_XForm*>(kCopy, {JTST_jxfr_XFormCopy, xform, into, 0, 0}, err, nullptr, [&]() -> jxfr_XForm* {
        if (!hk::xfr::CheckLive(xform, err, kCopy, "Transform")) {
            return nullptr;
        }
        if (into != nullptr) {
            HK_FAIL(err, kCopy, "The copy target must be null");
            return nullptr;
        }
        jxfr_XForm* copy = hk::xfr::CopyXForm(xform);
        if (copy == nullptr) {
            HK_FAIL(err, kCopy, "No memory");
        }
        return copy;
    });
}

JHK_API void jxfr_XFormFree(jxfr_XForm** xform, Jerr_ErrorReport** err)
{
    jxfr_XForm* target = xform != nullptr ? *xform : nullptr;
    // A release releases whatever the fault plan says; only the report is optional.
    hk::Entry(kFree, {JTST_jxfr_XFormFree, target, nullptr, 0, 0, hk::Faults::kLoneReport}, err, [&] {
        if (target == nullptr) {
            return;
        }
        if (!hk::xfr::FreeXForm(target)) {
            LeaveSingleReport(err, "Not a live transform");
            return;
        }
        *xform = nullptr;
    });
}

} // extern "C"
