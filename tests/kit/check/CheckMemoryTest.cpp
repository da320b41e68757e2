// A check short of memory ends with an error its caller can catch, at whatever allocation the
// memory runs out: never a throw from a destructor, never a signal.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <new>
#include <random>
#include <vector>

#include "piecewise/kit/Check.h"
#include "piecewise/kit/Error.h"
#include "support/HostFixture.h"

// An address-space limit cannot be set under the sanitizers, which map terabytes of shadow
// memory; the test runs in the other builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PW_CAN_LIMIT_ADDRESS_SPACE 0
#else
#define PW_CAN_LIMIT_ADDRESS_SPACE 1
#endif

namespace {

using namespace piecewise::kit;

class KitCheckMemory : public pwtest::HostFixture {};

// Many points on the hull (each left out goes through the others' skirt) and more inside.
std::vector<PointPair> RingAndInside()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<PointPair> points;
    for (int i = 0; i < 600; ++i) {
        double angle = 2 * M_PI * (i < 200 ? i / 200.0 : unit(random));
        double radius = i < 200 ? 4000.0 : 3900.0 * std::sqrt(unit(random));
        double x = 5000 + radius * std::cos(angle), y = 5000 + radius * std::sin(angle);
        points.push_back({{x, y}, {2 * x + 1e-5 * x * y + unit(random), -2 * y + unit(random)}});
    }
    return points;
}

size_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

enum Outcome { kDone = 0, kError = 1, kOutOfMemory = 2, kOther = 3 };

TEST_F(KitCheckMemory, ShortOfMemoryTheCheckEndsWithAnErrorItsCallerCatches)
{
    if (!PW_CAN_LIMIT_ADDRESS_SPACE) {
        GTEST_SKIP() << "needs an address-space limit";
    }
    const std::vector<PointPair> points = RingAndInside();
    const size_t inUse = AddressSpaceInUse();
    int done = 0, refused = 0;
    for (size_t extra = 0; extra <= (2u << 20); extra += (32u << 10)) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit limit {
                inUse + extra, inUse + extra
            };
            setrlimit(RLIMIT_AS, &limit);
            try {
                CheckResult result = Check(points, CheckOptions{});
                _exit(result.rows.size() == points.size() ? kDone : kOther);
            } catch (const Error&) {
                _exit(kError);
            } catch (const std::bad_alloc&) {
                _exit(kOutOfMemory);
            } catch (...) {
                _exit(kOther);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << " with " << extra << " bytes to spare";
        const int outcome = WEXITSTATUS(status);
        ASSERT_NE(outcome, kOther) << "with " << extra << " bytes to spare";
        done += outcome == kDone ? 1 : 0;
        refused += outcome == kDone ? 0 : 1;
    }
    // The sweep reaches from too little for the check to enough.
    EXPECT_GT(done, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
