// Whether a model can be applied, equals another or is its inverse, and inverting it in place.
#include <memory>
#include <new>

#include "Failure.h"
#include "Messages.h"
#include "piecewise/PiecewiseXForm.h"
#include "RegionIsSame.h"
#include "Release.h"

using piecewise::PrintAndRelease;

Jmsc_Boolean PiecewiseXForm::IsUsable() const
{
    if (count < 1 || xforms == nullptr || sourceRegions == nullptr || destinationRegions == nullptr) {
        return 0;
    }
    Jerr_ErrorReport* location = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (xforms[i] == nullptr) {
            return 0;
        }
        if (jxfr_XFormIsUsable(xforms[i], &location) == 0) {
            jerr_DeleteErrorReportEx(&location);
            return 0;
        }
        if (location != nullptr) {
            // a report beside a "usable" answer would otherwise be lost
            jerr_DeleteErrorReportEx(&location);
        }
    }
    return 1;
}

Jmsc_Boolean PiecewiseXForm::IsSameAs(const PiecewiseXForm& other) const
{
    if (other.count != count) {
        return 0;
    }
    if (count < 1) {
        return 1;
    }
    Jerr_ErrorReport* location = nullptr;
    bool same = true;
    for (int32_t i = 0; same && i < count; ++i) {
        same = jxfr_XFormIsSame(other.xforms[i], xforms[i], &location) != 0;
        if (!same) {
            break;
        }
        if (location != nullptr) {
            // RegionIsSame clears the location next; a report left beside "same" must go first
            jerr_DeleteErrorReportEx(&location);
        }
        same = piecewise::RegionIsSame(other.sourceRegions[i], sourceRegions[i], &location) != 0 &&
               piecewise::RegionIsSame(other.destinationRegions[i], destinationRegions[i], &location) != 0;
    }
    if (same) {
        return 1;
    }
    // Only a failed transform comparison leaves a report here; a mere difference prints nothing.
    PrintAndRelease(&location);
    return 0;
}

Jmsc_Boolean PiecewiseXForm::IsInverse(const PiecewiseXForm* other) const
{
    if (other == nullptr) {
        return 0;
    }
    std::unique_ptr<PiecewiseXForm> inverted(new (std::nothrow) PiecewiseXForm(*other));
    if (!inverted) {
        return 0;
    }
    if (inverted->Invert() < 0) {
        return 0;
    }
    return IsSameAs(*inverted);
}

int32_t PiecewiseXForm::Invert()
{
    Jerr_ErrorReport* location = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        Jmos_Region* source = sourceRegions[i];
        sourceRegions[i] = destinationRegions[i];
        destinationRegions[i] = source;
        // Only a report counts as failure, whatever the call returns.
        jxfr_XFormInvert(xforms[i], xforms[i], &location);
        if (location != nullptr) {
            // No rollback: the pieces before this one stay inverted, this one stays swapped.
            piecewise::Fail(nullptr, &location, piecewise::names::kInvert, piecewise::messages::kXFormInvertFailed);
            PrintAndRelease(&location);
            return -1;
        }
    }
    return 0;
}
