// Internal: releasing what an operation holds, on paths where a report may already be pending
// or where nobody takes what a release reports.
#ifndef PIECEWISE_RELEASE_H
#define PIECEWISE_RELEASE_H

#include <cstdint>

#include "hostkit/jerr.h"
#include "hostkit/jfga.h"
#include "hostkit/jgda.h"
#include "hostkit/jmos.h"
#include "hostkit/jxfr.h"

namespace piecewise {

// Releases the report in *report, if there is one.
void DropReport(Jerr_ErrorReport** report);
// Shows a report that nobody takes, then releases it; an empty location makes no call.
void PrintAndRelease(Jerr_ErrorReport** report);

// Each release gets a location of its own, whatever it leaves there is dropped, and the
// pointer is cleared.
void ReleaseBlock(Jfga_CoordBlock** block);
void ReleaseMatrix(Jgda_BaseData** matrix);
// A transform release's report is a single heap block with nothing beneath it.
void ReleaseXForm(jxfr_XForm** xform);

// The non-null entries of an array of count slots, then the array itself; a null array is left
// as it is.
void ReleaseXForms(int32_t count, jxfr_XForm**& xforms);
void ReleaseRegions(int32_t count, Jmos_Region**& regions);

} // namespace piecewise

#endif
