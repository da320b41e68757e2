// Intersection of regions: null when they do not meet, a member-by-member copy of the first
// when it lies wholly inside the second, the common part otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hostkit/jmos.h"
#include "hostkit/testing.h"
#include "JmosHelpers.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"

namespace {

using pwtest::OwnedReport;
using pwtest::RegionPtr;
using pwtest::XY;

// Checks jmos_PolyIntersect by outcome: no region, a copy of the first region, or a new region
// with a known area and, where listed, known vertices. The table in Cases feeds one loop that
// builds both regions, intersects them and branches on the expected outcome. Further tests compare
// the result with the exact point test, use a second region with a hole, and cover ownership, call
// logging, rejected input and injected faults. A null result alone does not tell "no common point"
// from a failure, so the tests look at the report as well.
enum class Expect { Null, Copy, Other };

// The slanted edge is the line x + y = 10, so a point's coordinate sum tells its side: (4, 6) lies
// on it and (6, 6) outside. The area is 50.
const std::vector<double> kTriangle{0, 0, 10, 0, 0, 10};
const std::vector<double> kSquare10{0, 0, 10, 0, 10, 10, 0, 10};
// A 3 by 3 block with a notch at x from 1 to 2 above y = 1. A window can have its four corners in
// the two arms and still cross the notch, so testing corners alone is not enough here.
const std::vector<double> kU{0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3};
// A square with a V cut from its top edge down to the vertex (2, 2).
const std::vector<double> kNotched{0, 0, 4, 0, 4, 4, 3, 4, 2, 2, 1, 4, 0, 4};

// A window rectangle as the raster path makes it: (x0, y1), (x0, y0), (x1, y0), (x1, y1).
std::vector<double> Window(double x0, double y0, double x1, double y1)
{
    // Equal x values or equal y values are allowed. They give a column, a row or a single point
    // that still has four vertices, some of them repeated.
    return {x0, y1, x0, y0, x1, y0, x1, y1};
}

// One row of the table. For Null and Copy the area and the vertices are not looked at, so those
// rows leave them at 0 and empty.
struct Case {
    const char* label;
    std::vector<double> first;
    std::vector<double> second;
    Expect expect;
    double area;              // for Other: the area of the result
    std::vector<XY> vertices; // for Other: when not empty, the result's distinct vertices
};

// The rows cover regions that are apart, touching, contained and crossing, then rows, columns and
// single pixels, and last regions of one or two vertices.
std::vector<Case> Cases()
{
    // The triangle's edge from (0.1 - 3h, 0.7 - 7h) to (0.1 + 3h, 0.7 + 7h) passes exactly through
    // (0.1, 0.7) (see the point tests); a window with that corner lies inside, touching it.
    const double h = std::ldexp(1.0, -10);
    // The edge rises 14h over 6h, a slope of 7/3. The third vertex lies up and to the left, so a
    // window whose lower right corner is (0.1, 0.7) lies on the inner side.
    const std::vector<double> slanted{0.1 - 3 * h, 0.7 - 7 * h, 0.1 + 3 * h, 0.7 + 7 * h, -0.9, 1.7};
    // The next double under 0.7. A window with its lower right corner here pokes over the edge by
    // the smallest possible step, which must already turn a copy into a computed result.
    const double below = std::nextafter(0.7, 0.0);
    // Regions that only touch still meet: the window from (5, 5) to (6, 6) shares one point with
    // the triangle and gives a region of area 0, not null. In the U case, the window is 2 by 0.5
    // and loses 1 by 0.5 to the notch, which leaves 0.5. In the row that crosses the slanted edge,
    // the corners (4, 4), (4, 6) and (6, 4) remain, with area 2.
    return {
        {"boxes apart", Window(20, 20, 21, 21), kTriangle, Expect::Null, 0, {}},
        {"boxes meet, polygons apart", Window(6, 6, 9, 9), kTriangle, Expect::Null, 0, {}},
        {"boxes touch at a corner only", Window(10, 10, 12, 12), kTriangle, Expect::Null, 0, {}},
        {"touching at a point", Window(5, 5, 6, 6), kTriangle, Expect::Other, 0, {{5, 5}}},
        {"touching along an edge", Window(10, 2, 12, 4), kSquare10, Expect::Other, 0, {{10, 2}, {10, 4}}},
        {"first inside second", Window(1, 1, 2, 2), kTriangle, Expect::Copy, 0, {}},
        {"first inside, on two edges", Window(0, 0, 2, 2), kTriangle, Expect::Copy, 0, {}},
        {"first inside, corner on the slanted edge", Window(1, 1, 4, 6), kTriangle, Expect::Copy, 0, {}},
        {"first equal to second", kSquare10, kSquare10, Expect::Copy, 0, {}},
        {"first inside, corner exactly on an edge of slope 7/3",
         Window(0.099, 0.7, 0.1, 0.701),
         slanted,
         Expect::Copy,
         0,
         {}},
        {"first with a corner one ulp over that edge",
         Window(0.099, below, 0.1, 0.701),
         slanted,
         Expect::Other,
         0.001 * (0.701 - below),
         {}},
        {"second inside first", Window(-1, -1, 11, 11), kTriangle, Expect::Other, 50, {{0, 0}, {0, 10}, {10, 0}}},
        {"crossing", Window(-1, -1, 1, 1), kTriangle, Expect::Other, 1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"crossing the slanted edge", Window(4, 4, 8, 8), kTriangle, Expect::Other, 2, {{4, 4}, {4, 6}, {6, 4}}},
        {"concave second, all corners inside, an edge leaves", Window(0.5, 2, 2.5, 2.5), kU, Expect::Other, 0.5, {}},
        {"V-notched second, its notch vertex on first's top edge",
         Window(0.5, 0.5, 3.5, 2),
         kNotched,
         Expect::Copy,
         0,
         {}},
        {"V-notched second, first's top edge one ulp into the notch",
         Window(0.5, 0.5, 3.5, std::nextafter(2.0, 3.0)),
         kNotched,
         Expect::Other,
         3.0 * (std::nextafter(2.0, 3.0) - 0.5),
         {}},
        {"concave second, first in the notch", Window(1.25, 2, 1.75, 2.5), kU, Expect::Null, 0, {}},
        {"concave second, first on the notch floor", Window(1.25, 0.5, 1.75, 1), kU, Expect::Copy, 0, {}},
        {"one column inside", Window(1, 1, 1, 3), kTriangle, Expect::Copy, 0, {}},
        {"one row inside", Window(1, 2, 4, 2), kTriangle, Expect::Copy, 0, {}},
        {"one row on the bottom edge", Window(2, 0, 4, 0), kTriangle, Expect::Copy, 0, {}},
        {"one row crossing", Window(-1, 1, 12, 1), kTriangle, Expect::Other, 0, {{0, 1}, {9, 1}}},
        {"one column crossing", Window(2, -3, 2, 3), kTriangle, Expect::Other, 0, {{2, 0}, {2, 3}}},
        {"one row ending on the slanted edge", Window(1, 2, 8, 2), kTriangle, Expect::Copy, 0, {}},
        {"one row outside, boxes meeting", Window(6, 6, 9, 6), kTriangle, Expect::Null, 0, {}},
        {"one row touching a vertex", Window(10, 0, 12, 0), kTriangle, Expect::Other, 0, {{10, 0}}},
        {"one pixel inside", Window(1, 1, 1, 1), kTriangle, Expect::Copy, 0, {}},
        {"one pixel on the slanted edge", Window(5, 5, 5, 5), kTriangle, Expect::Copy, 0, {}},
        {"one pixel on a vertex", Window(10, 0, 10, 0), kTriangle, Expect::Copy, 0, {}},
        {"one pixel outside, boxes meeting", Window(6, 6, 6, 6), kTriangle, Expect::Null, 0, {}},
        {"one pixel one ulp outside the slanted edge",
         Window(5, std::nextafter(5.0, 6.0), 5, std::nextafter(5.0, 6.0)),
         kTriangle,
         Expect::Null,
         0,
         {}},
        {"single vertex inside", {1, 1}, kTriangle, Expect::Copy, 0, {}},
        {"single vertex outside", {6, 6}, kTriangle, Expect::Null, 0, {}},
        {"single vertex on an edge", {0, 4}, kTriangle, Expect::Copy, 0, {}},
        {"square against a segment second crossing it",
         Window(1, 1, 3, 3),
         {0, 2, 4, 2},
         Expect::Other,
         0,
         {{1, 2}, {3, 2}}},
        {"square against a point second inside it", Window(1, 1, 3, 3), {2, 2}, Expect::Other, 0, {{2, 2}}},
        {"segment on a longer segment", {1, 1, 2, 2}, {0, 0, 4, 4}, Expect::Copy, 0, {}},
        {"segment overlapping a segment", {1, 1, 6, 6}, {0, 0, 4, 4}, Expect::Other, 0, {{1, 1}, {4, 4}}},
        {"segments crossing", {0, 4, 4, 0}, {0, 0, 4, 4}, Expect::Other, 0, {{2, 2}}},
        {"segments apart, boxes meeting", {0, 4, 1, 3}, {0, 0, 4, 4}, Expect::Null, 0, {}},
    };
}

// Adds nothing to HostFixture and gives the tests below their suite name.
class JmosIntersect : public pwtest::HostFixture {};

TEST_F(JmosIntersect, TableOfCases)
{
    for (const Case& c : Cases()) {
        // Names the row in failure messages, since the rows share the same checks.
        SCOPED_TRACE(c.label);
        RegionPtr first = pwtest::MakeRegion(c.first);
        RegionPtr second = pwtest::MakeRegion(c.second);
        // A failed ASSERT leaves the whole test, so the rows after it do not run.
        ASSERT_TRUE(first && second);
        OwnedReport report;
        RegionPtr result(jmos_PolyIntersect(first.get(), second.get(), 0.0, report.Location()));
        // No row is an error, so even a null result must come without a report.
        EXPECT_FALSE(report) << pwtest::DescribeChain(report.Get());
        switch (c.expect) {
        case Expect::Null:
            EXPECT_EQ(result, nullptr);
            break;
        case Expect::Copy:
            ASSERT_NE(result, nullptr);
            // The copy must be a separate object. Both pointers own their region, so handing back
            // the first one would free it twice.
            EXPECT_NE(result.get(), first.get());
            EXPECT_TRUE(pwtest::SameMembers(result.get(), first.get()));
            // SameMembers does not compare this pointer, so a copy that still refers to the first
            // region's vertex array would be missed without this line.
            EXPECT_EQ(result->polygons[0].vertices, result->vertices);
            break;
        case Expect::Other:
            ASSERT_NE(result, nullptr);
            EXPECT_TRUE(pwtest::WellFormed(result.get()));
            // Tells a computed result from a plain copy, which would be well formed too.
            EXPECT_FALSE(pwtest::SameMembers(result.get(), first.get()));
            // Crossing points are rounded, so the area gets a small tolerance. It also absorbs the
            // sliver that the one-ulp rows cut off.
            EXPECT_NEAR(pwtest::RegionArea(result.get()), c.area, 1e-12);
            if (!c.vertices.empty()) {
                // The result may start at any vertex and repeat vertices, so sorted distinct
                // points are compared. A row must list its points by x and then y, and the match
                // is exact.
                EXPECT_EQ(pwtest::DistinctVertices(result.get()), c.vertices);
            }
            break;
        }
    }
}

// The triangles with a point exactly on their first edge that rounding misses (JmosHelpers.h).
// A window with a corner there is inside the (convex) triangle exactly when its four corners are,
// which the exact point test tells.
TEST_F(JmosIntersect, WindowsCorneredOnAnEdgeAgreeWithThePointTest)
{
    // Counts the windows that lie inside, so that the test cannot pass with the copy case never
    // reached.
    int copies = 0;
    for (const pwtest::EdgeTrap& edge : pwtest::kEdgeRoundingTraps) {
        RegionPtr triangle = pwtest::MakeRegion(edge.triangle);
        ASSERT_TRUE(triangle);
        // The signs of w and h put the window in each of the four quadrants around the point on
        // the edge.
        for (double w : {-0.25, 0.25}) {
            for (double h : {-0.25, 0.25}) {
                // fmin and fmax put the corners in the order that Window expects. With w = -0.25
                // the window runs from edge.x - 0.25 to edge.x, so the point stays a corner.
                const std::vector<double> corners =
                    Window(std::fmin(edge.x, edge.x + w), std::fmin(edge.y, edge.y + h), std::fmax(edge.x, edge.x + w),
                           std::fmax(edge.y, edge.y + h));
                bool allInside = true;
                for (int k = 0; k < 4; ++k) {
                    // Each step passes the address of one x, y pair: k = 2 tests the corner at
                    // corners[4] and corners[5].
                    allInside = allInside && jmos_PointInsidePoly(&corners[2 * k], &triangle->polygons[0]) != 0;
                }
                SCOPED_TRACE(::testing::Message()
                             << "corner (" << edge.x << ", " << edge.y << ") w " << w << " h " << h);
                RegionPtr window = pwtest::MakeRegion(corners);
                OwnedReport report;
                RegionPtr result(jmos_PolyIntersect(window.get(), triangle.get(), 0.0, report.Location()));
                EXPECT_FALSE(report);
                // The window and the triangle share at least the point on the edge, so null is
                // wrong in every quadrant.
                ASSERT_NE(result, nullptr);
                // This works both ways: a window inside must come back as a copy, and one that
                // sticks out must not.
                EXPECT_EQ(pwtest::SameMembers(result.get(), window.get()), allInside);
                copies += allInside ? 1 : 0;
            }
        }
    }
    // The corner lies on the edge, so at least one quadrant per triangle lies inside.
    EXPECT_GE(copies, 3);
}

// A region with a hole, laid out by hand: the square 0..10 less the square 4..6.
struct Annulus {
    // Vertices 0 to 3 are the outer square and 4 to 7 the hole. The members below point into this
    // same object, so a copied Annulus would still refer to the arrays of its source.
    double vertices[16] = {0, 0, 10, 0, 10, 10, 0, 10, 4, 4, 6, 4, 6, 6, 4, 6};
    int32_t outer[4] = {0, 1, 2, 3};
    int32_t hole[4] = {4, 5, 6, 7};
    int32_t rings[2] = {0, 1};
    // Both x values come first and then both y values, so the points are (0, 0) and (10, 10): 8
    // bytes from point to point and 16 from x to y.
    double box[4] = {0, 10, 0, 10};
    Jgda_BaseData boxMatrix{2, 2, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, box, 8, 16};
    // One polygon made of two rings; the first is the outer ring and the second the hole, the
    // order that RegionArea relies on.
    Jmos_IndexRecord index{2, rings};
    // Both records carry the whole array and its full count of 8, not just their own four
    // vertices, as WellFormed demands.
    Jmos_PolygonRecord polygons[2] = {{4, outer, vertices, 8}, {4, hole, vertices, 8}};
    Jmos_Region region{&boxMatrix, 8, vertices, 1, &index, 2, polygons};
};

TEST_F(JmosIntersect, SecondWithAHole)
{
    const Annulus annulus;
    struct HoleCase {
        const char* label;
        std::vector<double> first;
        Expect expect;
        double area;
    };
    // Over the hole, the 4 by 4 window loses the 2 by 2 hole: 16 - 4 = 12. Around everything, 100
    // - 4 = 96 remains. The hole's edge still belongs to the region, so a window that touches it
    // at x = 4 is a copy.
    const HoleCase cases[] = {
        {"inside the hole", Window(4.5, 4.5, 5.5, 5.5), Expect::Null, 0},
        {"in the ring part", Window(1, 1, 3, 3), Expect::Copy, 0},
        {"in the ring part, touching the hole", Window(1, 1, 4, 5), Expect::Copy, 0},
        {"over the hole", Window(3, 3, 7, 7), Expect::Other, 12},
        {"around everything", Window(-1, -1, 11, 11), Expect::Other, 96},
        {"one pixel on the hole's edge", Window(4, 5, 4, 5), Expect::Copy, 0},
        {"one pixel in the hole", Window(5, 5, 5, 5), Expect::Null, 0},
    };
    for (const HoleCase& c : cases) {
        SCOPED_TRACE(c.label);
        RegionPtr first = pwtest::MakeRegion(c.first);
        ASSERT_TRUE(first);
        OwnedReport report;
        // The annulus is passed by plain address because its memory is part of a local object and
        // must not be freed as a region.
        RegionPtr result(jmos_PolyIntersect(first.get(), &annulus.region, 0.0, report.Location()));
        EXPECT_FALSE(report) << pwtest::DescribeChain(report.Get());
        if (c.expect == Expect::Null) {
            EXPECT_EQ(result, nullptr);
        } else if (c.expect == Expect::Copy) {
            // SameMembers fails on a null region, so this branch needs no null check before it.
            EXPECT_TRUE(pwtest::SameMembers(result.get(), first.get()));
        } else {
            ASSERT_NE(result, nullptr);
            EXPECT_TRUE(pwtest::WellFormed(result.get()));
            EXPECT_NEAR(pwtest::RegionArea(result.get()), c.area, 1e-12);
        }
    }
}

TEST_F(JmosIntersect, ResultIsIndependentOfItsInputs)
{
    // The window reaches over the triangle's corner at the origin, and the unit square from (0, 0)
    // to (1, 1) is the common part.
    RegionPtr first = pwtest::MakeRegion(Window(-1, -1, 1, 1));
    RegionPtr second = pwtest::MakeRegion(kTriangle);
    OwnedReport report;
    RegionPtr crossing(jmos_PolyIntersect(first.get(), second.get(), 0.0, report.Location()));
    RegionPtr inner = pwtest::MakeRegion(Window(1, 1, 2, 2));
    RegionPtr copy(jmos_PolyIntersect(inner.get(), second.get(), 0.0, report.Location()));
    ASSERT_TRUE(crossing && copy);
    // The inputs are freed before the results are read, so a result that borrowed an input's array
    // would now point at freed memory.
    first.reset();
    second.reset();
    inner.reset();
    EXPECT_NEAR(pwtest::RegionArea(crossing.get()), 1.0, 1e-12);
    EXPECT_EQ(pwtest::DistinctVertices(copy.get()), (std::vector<XY>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    // With the three inputs gone, exactly the two results may be alive beyond the fixture's
    // baseline.
    EXPECT_EQ(jtst_Live(JTST_REGIONS), Baseline()[JTST_REGIONS] + 2);
}

TEST_F(JmosIntersect, IsLoggedWithBothRegions)
{
    // Both regions are made before the log starts, so the single entry expected below is the
    // intersection itself. The boxes are apart, which shows that a call with a null result is
    // logged too.
    RegionPtr first = pwtest::MakeRegion(Window(20, 20, 21, 21));
    RegionPtr second = pwtest::MakeRegion(kTriangle);
    pwtest::CallLog log;
    OwnedReport report;
    EXPECT_EQ(jmos_PolyIntersect(first.get(), second.get(), 0.0, report.Location()), nullptr);
    log.Stop();
    ASSERT_EQ(log.Size(), 1);
    const Jtst_Call call = log.Calls()[0];
    EXPECT_EQ(call.op, JTST_jmos_PolyIntersect);
    // The addresses are compared, and first and second are told apart, so swapped arguments would
    // fail.
    EXPECT_EQ(call.object, first.get());
    EXPECT_EQ(call.other, second.get());
}

TEST_F(JmosIntersect, BadCallsAreReported)
{
    RegionPtr good = pwtest::MakeRegion(kTriangle);
    RegionPtr withNaN = pwtest::MakeRegion({0, 0, 1, std::numeric_limits<double>::quiet_NaN(), 0, 1});
    RegionPtr withInfinity = pwtest::MakeRegion({0, 0, std::numeric_limits<double>::infinity(), 0, 0, 1});
    // A shallow copy that shares the arrays of good. It owns nothing, so it stays a plain struct,
    // and good must outlive it.
    Jmos_Region noRings = *good;
    noRings.polygonCount = 0;
    Jmos_Region badIndex = *good;
    Jmos_PolygonRecord record = good->polygons[0];
    // A triangle has the indices 0 to 2, so 3 is the first value out of range.
    int32_t items[3] = {0, 1, 3};
    // Only the local record is changed, so good stays valid for the other rows.
    record.items = items;
    // One record is supplied while polygonCount is still the one copied from good, so this needs a
    // region with a single ring.
    badIndex.polygons = &record;
    struct BadCase {
        const char* label;
        const Jmos_Region* first;
        const Jmos_Region* second;
        double tolerance;
        const char* message;
    };
    // Each row breaks one rule and keeps the other arguments good, so the message shows which
    // check caught it.
    const BadCase cases[] = {
        {"null first", nullptr, good.get(), 0.0, "The first region is null"},
        {"null second", good.get(), nullptr, 0.0, "The second region is null"},
        {"tolerance", good.get(), good.get(), 0.5, "The tolerance is not 0.0"},
        {"first without rings", &noRings, good.get(), 0.0, "The first region is malformed"},
        {"second with an index out of range", good.get(), &badIndex, 0.0, "The second region is malformed"},
        {"NaN vertex", withNaN.get(), good.get(), 0.0, "The region has a coordinate that is not finite"},
        {"infinite vertex", good.get(), withInfinity.get(), 0.0, "The region has a coordinate that is not finite"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        OwnedReport report;
        EXPECT_EQ(jmos_PolyIntersect(c.first, c.second, c.tolerance, report.Location()), nullptr);
        // The whole chain is compared, so a second message on top of the expected one fails as
        // well.
        EXPECT_EQ(pwtest::ChainMessages(report.Get()), std::vector<std::string>{c.message});
        EXPECT_EQ(pwtest::ChainFunctions(report.Get()), std::vector<std::string>{"jmos_PolyIntersect"});
    }
}

TEST_F(JmosIntersect, InjectedFaults)
{
    // The window lies inside the triangle, so an undisturbed call returns a copy of first. That is
    // what the check on a non-null result below relies on.
    RegionPtr first = pwtest::MakeRegion(Window(1, 1, 2, 2));
    RegionPtr second = pwtest::MakeRegion(kTriangle);
    struct FaultCase {
        Jtst_FaultMode mode;
        bool result;
        bool reported;
    };
    // The modes differ in what the caller sees: null without a report, a proper result together
    // with a report, or null with a report.
    for (const FaultCase& c : {FaultCase{JTST_FAULT_NULL, false, false}, FaultCase{JTST_FAULT_REPORT, true, true},
                               FaultCase{JTST_FAULT_BOTH, false, true}}) {
        SCOPED_TRACE(c.mode);
        // The fault is set anew in each round, before the call that it should hit.
        jtst_FailCall(JTST_jmos_PolyIntersect, 1, c.mode);
        OwnedReport report;
        RegionPtr result(jmos_PolyIntersect(first.get(), second.get(), 0.0, report.Location()));
        EXPECT_EQ(result != nullptr, c.result);
        // The guard is needed because SameMembers would fail on the null that two of the modes
        // expect.
        if (result) {
            EXPECT_TRUE(pwtest::SameMembers(result.get(), first.get()));
        }
        // Without a report the list of messages must be empty, so a stray message in the silent
        // mode fails.
        EXPECT_EQ(pwtest::ChainMessages(report.Get()),
                  c.reported ? std::vector<std::string>{"injected fault"} : std::vector<std::string>{});
        if (c.reported) {
            EXPECT_EQ(pwtest::ReportFunction(report.Get()), "jmos_PolyIntersect");
        }
    }
    // Each of the three faults must have been used up, or one could hit a later call.
    EXPECT_EQ(jtst_PendingFaults(), 0);
}

} // namespace
