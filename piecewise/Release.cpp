/*
 * Cleanup helpers that release host objects and error reports. A failure while deleting an object
 * goes into a local report that is discarded, so it cannot overwrite the error that a caller is
 * already handling. The list helpers clear the caller's pointer, which makes a second call do
 * nothing.
 */
#include "Release.h"

#include "hostkit/jmsc.h"

namespace piecewise {

void DropReport(Jerr_ErrorReport** report)
{
    if (*report != nullptr) {
        jerr_DeleteErrorReportEx(report);
    }
}

void PrintAndRelease(Jerr_ErrorReport** report)
{
    if (*report == nullptr) {
        return;
    }
    jerr_PrintErrorReport(*report, 0, 0);
    jerr_DeleteErrorReportEx(report);
}

void ReleaseBlock(Jfga_CoordBlock** block)
{
    Jerr_ErrorReport* ignored = nullptr;
    jfga_CoordBlockDelete(*block, &ignored);
    DropReport(&ignored);
    *block = nullptr;
}

void ReleaseMatrix(Jgda_BaseData** matrix)
{
    Jerr_ErrorReport* ignored = nullptr;
    jgda_BaseDataDelete(*matrix, &ignored);
    DropReport(&ignored);
    *matrix = nullptr;
}

void ReleaseXForm(jxfr_XForm** xform)
{
    Jerr_ErrorReport* ignored = nullptr;
    jxfr_XFormFree(xform, &ignored);
    if (ignored != nullptr) {
        jmsc_HeapFree(ignored);
    }
}

void ReleaseXForms(int32_t count, jxfr_XForm**& xforms)
{
    if (xforms == nullptr) {
        return;
    }
    // Slots may be null when filling stopped early: if a zeroed list of 3 fails at index 1, slot 2
    // is still null and is skipped.
    for (int32_t i = 0; i < count; ++i) {
        if (xforms[i] != nullptr) {
            ReleaseXForm(&xforms[i]);
        }
    }
    jmsc_HeapFree(xforms);
    xforms = nullptr;
}

void ReleaseRegions(int32_t count, Jmos_Region**& regions)
{
    if (regions == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (regions[i] != nullptr) {
            jmos_RegionFree(regions[i]);
        }
    }
    jmsc_HeapFree(regions);
    regions = nullptr;
}

} // namespace piecewise
