// Owning handles for host objects the tool creates, so that an early exit releases them.
#ifndef PIECEWISE_KIT_HOSTHANDLES_H
#define PIECEWISE_KIT_HOSTHANDLES_H

#include <memory>

#include "hostkit/jmos.h"
#include "hostkit/jxfr.h"

namespace piecewise::kit {

struct XFormFree {
    void operator()(jxfr_XForm* xform) const
    {
        Jerr_ErrorReport* report = nullptr;
        jxfr_XFormFree(&xform, &report);
        jerr_DeleteErrorReportEx(&report);
    }
};
struct RegionFree {
    void operator()(Jmos_Region* region) const { jmos_RegionFree(region); }
};

using XFormHandle = std::unique_ptr<jxfr_XForm, XFormFree>;
using RegionHandle = std::unique_ptr<Jmos_Region, RegionFree>;

} // namespace piecewise::kit

#endif
