/*
 * Compares the host's live counters at two moments and names each one that moved. SetUp stores the
 * first snapshot, and both the mid-test check and TearDown compare against it through one helper.
 * TearDown then resets host state that would outlast the fixture object.
 */
#include "support/HostFixture.h"

#include <sstream>

namespace pwtest {

LiveCounts LiveCounts::Now()
{
    LiveCounts counts;
    for (int kind = 0; kind < JTST_RESOURCE_KINDS; ++kind) {
        counts.values[kind] = jtst_Live(static_cast<Jtst_Resource>(kind));
    }
    return counts;
}

const char* ResourceName(Jtst_Resource kind)
{
    switch (kind) {
    case JTST_HEAP_BLOCKS:
        return "heap blocks";
    case JTST_REPORTS:
        return "reports";
    case JTST_MATRICES:
        return "matrices";
    case JTST_BLOCKS:
        return "coordinate blocks";
    case JTST_XFORMS:
        return "transforms";
    case JTST_REGIONS:
        return "regions";
    case JTST_DICTIONARIES:
        return "dictionaries";
    case JTST_DESIGNS:
        return "designs";
    case JTST_OBJECTS:
        return "objects";
    case JTST_MISUSES:
        return "misuses";
    // This is the number of kinds, not a kind, so it leaves the switch for the fallback below.
    case JTST_RESOURCE_KINDS:
        break;
    }
    return "unknown kind";
}

::testing::AssertionResult SameLiveCounts(const LiveCounts& before, const LiveCounts& now)
{
    std::ostringstream differences;
    for (int kind = 0; kind < JTST_RESOURCE_KINDS; ++kind) {
        if (before.values[kind] != now.values[kind]) {
            differences << " " << ResourceName(static_cast<Jtst_Resource>(kind)) << ": " << before.values[kind]
                        << " before, " << now.values[kind] << " now;";
        }
    }
    if (differences.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "live counters differ:" << differences.str();
}

void HostFixture::SetUp()
{
    baseline_ = LiveCounts::Now();
}

::testing::AssertionResult HostFixture::BackAtBaseline() const
{
    LiveCounts now = LiveCounts::Now();
    if (misuses_ == Misuses::kOnPurpose) {
        // Only this local snapshot is levelled. The host's own counter stays raised, and the next
        // SetUp takes that value as its baseline.
        now.values[JTST_MISUSES] = baseline_.values[JTST_MISUSES];
    }
    return SameLiveCounts(baseline_, now);
}

void HostFixture::TearDown()
{
    // An EXPECT, because a fatal assertion would return here and skip the three resets below.
    EXPECT_TRUE(BackAtBaseline()) << "at the end of the test";
    jtst_ClearFaults();
    jtst_LogEnd();
    jtst_SetTransformObserver(nullptr, nullptr);
}

::testing::AssertionResult HostFixture::AtBaseline() const
{
    return BackAtBaseline();
}

} // namespace pwtest
