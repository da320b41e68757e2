// The closed point-in-ring test of the public interface.
#include "hostkit/jmos.h"
#include "jmos/Ring.h"
#include "support/Support.h"

int32_t jmos_PointInsidePoly(const double* point, const Jmos_PolygonRecord* record)
{
    if (hk::Enter(JTST_jmos_PointInsidePoly, record, nullptr, 0, 0) != 0) return 0;
    return hk::Guard<int32_t>(nullptr, "jmos_PointInsidePoly", 0, [&]() -> int32_t {
        if (point == nullptr || record == nullptr || record->items == nullptr || record->vertices == nullptr) return 0;
        return hk::mos::ClosedInside(point[0], point[1], *record);
    });
}
