// A test fixture for anything that holds host resources: it records every live counter when a
// test starts and fails the test when one of them is not back there at the end.
//
// Host objects must be gone before TearDown runs: hold them in the test body (or release them
// in a derived TearDown before calling this one), not in members of a derived fixture.
#ifndef PWTEST_HOSTFIXTURE_H
#define PWTEST_HOSTFIXTURE_H

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "hostkit/testing.h"

namespace pwtest {

// Every live counter at one moment.
struct LiveCounts {
    std::array<int64_t, JTST_RESOURCE_KINDS> values{};

    static LiveCounts Now();
    int64_t operator[](Jtst_Resource kind) const { return values[kind]; }
};

// The counter's name as the test support spells it ("heap blocks", "reports", ...).
const char* ResourceName(Jtst_Resource kind);

// Success when every counter in `now` equals the one in `before`; otherwise names each that
// differs, with both values.
::testing::AssertionResult SameLiveCounts(const LiveCounts& before, const LiveCounts& now);

// Whether a fixture's tests misuse the host on purpose (releasing what is not live, ...).
enum class Misuses { kNone, kOnPurpose };

class HostFixture : public ::testing::Test {
protected:
    // With Misuses::kOnPurpose the misuse counter is left out of the checks at the end.
    explicit HostFixture(Misuses misuses = Misuses::kNone)
        : misuses_(misuses)
    {}

    void SetUp() override;
    // Asserts that every counter is back at its baseline, then drops planned faults, stops the
    // call log and removes the transform observer, so that nothing reaches the next test.
    void TearDown() override;

    // The counters as SetUp found them.
    const LiveCounts& Baseline() const { return baseline_; }
    // Success when every counter is at its baseline now (for checks in the middle of a test).
    ::testing::AssertionResult AtBaseline() const;

private:
    ::testing::AssertionResult BackAtBaseline() const;

    Misuses misuses_;
    LiveCounts baseline_;
};

} // namespace pwtest

#endif
