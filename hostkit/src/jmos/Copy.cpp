// Copying and releasing regions.
#include "hostkit/jmos.h"
#include "jmos/Region.h"
#include "support/Support.h"

namespace {

constexpr const char* kCopy = "jmos_RegionCopy";
constexpr const char* kFree = "jmos_RegionFree";

} // namespace

Jmos_Region* jmos_RegionCopy(const Jmos_Region* region, Jerr_ErrorReport** err)
{
    const hk::Call call{JTST_jmos_RegionCopy, region, nullptr, 0, 0};
    return hk::Entry<Jmos_Region*>(kCopy, call, err, nullptr, [&]() -> Jmos_Region* {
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
    // A release releases whatever fault is planned for it, and has no report to leave.
    hk::Entry(kFree, {JTST_jmos_RegionFree, region, nullptr, 0, 0, hk::Faults::kNone}, nullptr,
              [&] { hk::mos::ReleaseRegion(region); });
}
