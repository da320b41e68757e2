// The closed point-in-ring test of the public interface.
#include "hostkit/jmos.h"
#include "jmos/Ring.h"
#include "support/Support.h"

int32_t jmos_PointInsidePoly(const double* point, const Jmos_PolygonRecord* record)
{
    // No report to leave: any planned fault makes the point outside.
    const hk::Call call{JTST_jmos_PointInsidePoly, record, nullptr, 0, 0, hk::Faults::kSilent};
    return hk::Entry<int32_t>("jmos_PointInsidePoly", call, nullptr, 0, [&]() -> int32_t {
        if (point == nullptr || record == nullptr || record->items == nullptr || record->vertices == nullptr)
            return 0;
        return hk::mos::ClosedInside(point[0], point[1], *record);
    });
}
