// The model's private operations and raw arrays, for tests that check them directly.
#ifndef PWTEST_MODELACCESS_H
#define PWTEST_MODELACCESS_H

#include <cstdint>

#include "piecewise/PiecewiseXForm.h"

struct PiecewiseXFormTestAccess {
    static void Cleanup(PiecewiseXForm& model) { model.Cleanup(); }
    static void SetupXForm(PiecewiseXForm& model, int32_t count, jxfr_XForm** xforms, Jmos_Region** sourceRegions,
                           Jmos_Region** destinationRegions)
    {
        model.SetupXForm(count, xforms, sourceRegions, destinationRegions);
    }
    static void InitializeAffine(PiecewiseXForm& model) { model.InitializeAffine(); }

    // The arrays themselves (borrowed), to see that an empty model holds three null arrays and
    // which block each release hands back.
    static jxfr_XForm** XForms(const PiecewiseXForm& model) { return model.xforms; }
    static Jmos_Region** SourceRegions(const PiecewiseXForm& model) { return model.sourceRegions; }
    static Jmos_Region** DestinationRegions(const PiecewiseXForm& model) { return model.destinationRegions; }
};

namespace pwtest {
using ModelAccess = PiecewiseXFormTestAccess;
} // namespace pwtest

#endif
