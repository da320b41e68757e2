// Copying and releasing regions.
#include "hostkit/jmos.h"
#include "jmos/Region.h"
#include "support/Support.h"

namespace {

constexpr const char* kCopy = "jmos_RegionCopy";

} // namespace

Jmos_Region* jmos_RegionCopy(const Jmos_Region* region, Jerr_ErrorReport** err)
{
    const int fault = hk::Enter(JTST_jmos_RegionCopy, region, nullptr, 0, 0);
    if (fault != 0) {
        if (hk::FaultReports(fault)) hk::InjectedReport(err, JTST_jmos_RegionCopy);
        if (hk::FaultSkipsWork(fault)) return nullptr;
    }
    return hk::Guard<Jmos_Region*>(err, kCopy, nullptr, [&]() -> Jmos_Region* {
        if (region == nullptr) {
            HK_FAIL(err, kCopy, hk::mos::message::kNullRegion);
            return nullptr;
        }
        if (!hk::mos::HasSoundLayout(region)) {
            HK_FAIL(err, kCopy, hk::mos::message::kBadRegion);
            return nullptr;
        }
        return hk::mos::CopyRegion(region, err, kCopy);
    });
}

void jmos_RegionFree(Jmos_Region* region)
{
    // A release releases whatever fault is planned for it.
    (void)hk::Enter(JTST_jmos_RegionFree, region, nullptr, 0, 0);
    hk::GuardVoid(nullptr, "jmos_RegionFree", [&] { hk::mos::ReleaseRegion(region); });
}
