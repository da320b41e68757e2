// The closed, exact point-in-ring test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hostkit/jmos.h"
#include "hostkit/testing.h"
#include "JmosHelpers.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Models.h"

namespace {

using pwtest::RegionPtr;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double Up(double v)
{
    return std::nextafter(v, kInf);
}
double Down(double v)
{
    return std::nextafter(v, -kInf);
}

// A U open at the top: the notch 1 < x < 2, 1 < y <= 3 is outside.
const std::vector<double> kU{0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3};
const std::vector<double> kSquare{0, 0, 1, 0, 1, 1, 0, 1};

// A triangle whose first edge runs from (px - dx, py - dy) to (px + dx, py + dy), slope 7/3,
// through the point (px, py), which lies exactly on it: the offsets are multiples of the ulp of
// px and py, so both ends are exact doubles and (px, py) is exactly their midpoint. The third
// vertex lies up and to the left, so "up" from the edge is inside.
std::vector<double> SlantedTriangle(double px, double py, double dx, double dy)
{
    return {px - dx, py - dy, px + dx, py + dy, px - 1.0, py + 1.0};
}
constexpr double kPx = 0.1, kPy = 0.7;
const double kDx = std::ldexp(3.0, -10), kDy = std::ldexp(7.0, -10);
constexpr double kFarX = 123456.789, kFarY = -9876.54321;
const double kFarDx = std::ldexp(3.0, -20), kFarDy = std::ldexp(7.0, -20);

struct Case {
    const char* label;
    std::vector<double> ring;
    double x;
    double y;
    int32_t inside;
};

std::vector<Case> Cases()
{
    const std::vector<double> near = SlantedTriangle(kPx, kPy, kDx, kDy);
    const std::vector<double> far = SlantedTriangle(kFarX, kFarY, kFarDx, kFarDy);
    std::vector<Case> cases{
        {"square centre", kSquare, 0.5, 0.5, 1},
        {"square right of it", kSquare, 1.5, 0.5, 0},
        {"square left of it on the line of the bottom edge", kSquare, -0.5, 0.0, 0},
        {"square on the right edge", kSquare, 1.0, 0.5, 1},
        {"square on the bottom edge", kSquare, 0.25, 0.0, 1},
        {"square on the top edge", kSquare, 0.75, 1.0, 1},
        {"square on a vertex", kSquare, 1.0, 1.0, 1},
        {"square on the origin vertex", kSquare, 0.0, 0.0, 1},
        {"square one ulp right of the right edge", kSquare, Up(1.0), 0.5, 0},
        {"square one ulp inside the right edge", kSquare, Down(1.0), 0.5, 1},
        {"square one ulp below the bottom edge", kSquare, 0.5, Down(0.0), 0},
        {"square one ulp above the top vertex", kSquare, 1.0, Up(1.0), 0},
        {"square NaN x", kSquare, kNaN, 0.5, 0},
        {"square NaN y", kSquare, 0.5, kNaN, 0},
        {"square infinite x", kSquare, kInf, 0.5, 0},
        {"square minus infinite x", kSquare, -kInf, 0.5, 0},
        {"square infinite y", kSquare, 0.5, kInf, 0},
        {"slanted edge, point exactly on it", near, kPx, kPy, 1},
        {"slanted edge, one ulp up (inside)", near, kPx, Up(kPy), 1},
        {"slanted edge, one ulp down (outside)", near, kPx, Down(kPy), 0},
        {"slanted edge, one ulp right (outside)", near, Up(kPx), kPy, 0},
        {"slanted edge, one ulp left (inside)", near, Down(kPx), kPy, 1},
        {"slanted edge far from the origin, on it", far, kFarX, kFarY, 1},
        {"slanted edge far from the origin, one ulp down", far, kFarX, Down(kFarY), 0},
        {"slanted edge far from the origin, one ulp up", far, kFarX, Up(kFarY), 1},
        {"slope 1/3, on the edge", {0, 0, 3, 1, 0, 1}, 1.5, 0.5, 1},
        {"slope 1/3, one ulp below", {0, 0, 3, 1, 0, 1}, 1.5, Down(0.5), 0},
        {"U inside the left arm", kU, 0.5, 2.0, 1},
        {"U inside the notch (outside)", kU, 1.5, 2.0, 0},
        {"U on the notch floor", kU, 1.5, 1.0, 1},
        {"U on the notch wall", kU, 2.0, 2.0, 1},
        {"U above the notch, on the line of the top edges", kU, 1.5, 3.0, 0},
        {"U on the top of the right arm", kU, 2.5, 3.0, 1},
        {"U below the notch", kU, 1.5, 0.5, 1},
        {"U left of it, ray along the notch floor", kU, -1.0, 1.0, 0},
        {"U left arm, ray along the notch floor", kU, 0.5, 1.0, 1},
        {"U left of it, ray through the top vertices", kU, -1.0, 3.0, 0},
        {"U notch corner vertex", kU, 1.0, 1.0, 1},
        {"one point ring, on it", {2, 3}, 2.0, 3.0, 1},
        {"one point ring, beside it", {2, 3}, 2.0, Up(3.0), 0},
        {"two point ring, on the segment", {0, 0, 4, 2}, 2.0, 1.0, 1},
        {"two point ring, off the segment", {0, 0, 4, 2}, 2.0, Up(1.0), 0},
    };
    for (const pwtest::EdgeTrap& trap : pwtest::kEdgeRoundingTraps) {
        cases.push_back({"rounding trap, on the edge", trap.triangle, trap.x, trap.y, 1});
        cases.push_back({"rounding trap, one ulp up", trap.triangle, trap.x, Up(trap.y), 0});
        cases.push_back({"rounding trap, one ulp down", trap.triangle, trap.x, Down(trap.y), 1});
    }
    return cases;
}

std::vector<double> Reversed(const std::vector<double>& ring)
{
    std::vector<double> out;
    for (size_t k = ring.size(); k >= 2; k -= 2) {
        out.push_back(ring[k - 2]);
        out.push_back(ring[k - 1]);
    }
    return out;
}

class JmosPointInside : public pwtest::HostFixture {};

TEST_F(JmosPointInside, TableOfPointsAgainstRingsBothWaysRound)
{
    for (const Case& c : Cases()) {
        for (bool reversed : {false, true}) {
            RegionPtr region = pwtest::MakeRegion(reversed ? Reversed(c.ring) : c.ring);
            ASSERT_TRUE(region);
            const double point[2] = {c.x, c.y};
            EXPECT_EQ(jmos_PointInsidePoly(point, &region->polygons[0]), c.inside)
                << c.label << (reversed ? " (ring reversed)" : "");
        }
    }
}

TEST_F(JmosPointInside, FollowsTheRecordsIndicesNotTheVertexOrder)
{
    // Vertices listed out of ring order; the record puts them right.
    const double vertices[8] = {1, 1, 0, 0, 0, 1, 1, 0};
    int32_t items[4] = {1, 3, 0, 2};
    const Jmos_PolygonRecord record{4, items, vertices, 4};
    const double centre[2] = {0.5, 0.5};
    const double top[2] = {0.5, 0.8};
    EXPECT_EQ(jmos_PointInsidePoly(centre, &record), 1);
    EXPECT_EQ(jmos_PointInsidePoly(top, &record), 1);
    // In vertex order the ring is a bow tie (left and right triangles) that leaves (0.5, 0.8) outside.
    int32_t bowTie[4] = {0, 1, 2, 3};
    const Jmos_PolygonRecord crossed{4, bowTie, vertices, 4};
    EXPECT_EQ(jmos_PointInsidePoly(top, &crossed), 0);
}

TEST_F(JmosPointInside, BadArgumentsAnswerOutside)
{
    const double vertices[6] = {0, 0, 1, 0, 0, 1};
    int32_t items[3] = {0, 1, 2};
    int32_t outOfRange[3] = {0, 1, 3};
    int32_t negative[3] = {0, -1, 2};
    const double point[2] = {0.25, 0.25};
    const Jmos_PolygonRecord good{3, items, vertices, 3};
    const Jmos_PolygonRecord empty{0, items, vertices, 3};
    const Jmos_PolygonRecord beyond{3, outOfRange, vertices, 3};
    const Jmos_PolygonRecord below{3, negative, vertices, 3};
    const Jmos_PolygonRecord noItems{3, nullptr, vertices, 3};
    const Jmos_PolygonRecord noVertices{3, items, nullptr, 3};
    EXPECT_EQ(jmos_PointInsidePoly(point, &good), 1);
    EXPECT_EQ(jmos_PointInsidePoly(nullptr, &good), 0);
    EXPECT_EQ(jmos_PointInsidePoly(point, nullptr), 0);
    EXPECT_EQ(jmos_PointInsidePoly(point, &empty), 0);
    EXPECT_EQ(jmos_PointInsidePoly(point, &beyond), 0);
    EXPECT_EQ(jmos_PointInsidePoly(point, &below), 0);
    EXPECT_EQ(jmos_PointInsidePoly(point, &noItems), 0);
    EXPECT_EQ(jmos_PointInsidePoly(point, &noVertices), 0);
}

TEST_F(JmosPointInside, IsLoggedWithItsRecordAndCanBeMadeToFail)
{
    RegionPtr region = pwtest::MakeRegion(kSquare);
    ASSERT_TRUE(region);
    const double point[2] = {0.5, 0.5};
    pwtest::CallLog log;
    for (Jtst_FaultMode mode : {JTST_FAULT_NULL, JTST_FAULT_REPORT, JTST_FAULT_BOTH}) {
        jtst_FailCall(JTST_jmos_PointInsidePoly, 2, mode);
        EXPECT_EQ(jmos_PointInsidePoly(point, &region->polygons[0]), 1) << mode;
        EXPECT_EQ(jmos_PointInsidePoly(point, &region->polygons[0]), 0) << mode;
        EXPECT_EQ(jmos_PointInsidePoly(point, &region->polygons[0]), 1) << mode;
    }
    EXPECT_EQ(jtst_PendingFaults(), 0);
    log.Stop();
    ASSERT_EQ(log.Count(JTST_jmos_PointInsidePoly), 9);
    EXPECT_EQ(log.Size(), 9);
    EXPECT_EQ(log.Calls()[0].object, &region->polygons[0]);
}

// A triangle answers as the same ring with its last vertex repeated, which takes the crossing
// count all the way: on random lattice triangles (collinear and repeated vertices among them),
// with points on their vertices and edges, an ulp beside them, and at extreme magnitudes.
TEST_F(JmosPointInside, TrianglesAnswerAsTheCrossingCount)
{
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> lattice(-4, 4);
    // Around the magnitudes where products overflow (1e154) or fall below the filter's reach
    // (1e-136, 1e-146), and far beyond them.
    const double scales[] = {1.0, 0.1, 1e-3, 1e140, 1e154, 1e160, 1e-130, 1e-136, 1e-146, 1e-300};
    int settledInside = 0;
    int settledOutside = 0;
    constexpr int kScales = sizeof scales / sizeof scales[0];
    for (int trial = 0; trial < 600 * kScales; ++trial) {
        const double scale = scales[trial % kScales];
        double v[8];
        for (int k = 0; k < 6; ++k) {
            v[k] = lattice(rng) * scale;
        }
        v[6] = v[4];
        v[7] = v[5];
        int32_t three[3] = {0, 1, 2};
        int32_t four[4] = {0, 1, 2, 3};
        const Jmos_PolygonRecord triangle{3, three, v, 4};
        const Jmos_PolygonRecord repeated{4, four, v, 4};
        for (int p = 0; p < 12; ++p) {
            double x = lattice(rng) * scale;
            double y = lattice(rng) * scale;
            if (p % 4 == 1) {
                // The midpoint of an edge: exact, since the lattice values are scaled integers.
                const int e = static_cast<int>(rng() % 3);
                const int f = (e + 1) % 3;
                x = (v[2 * e] + v[2 * f]) / 2;
                y = (v[2 * e + 1] + v[2 * f + 1]) / 2;
            } else if (p % 4 == 2) {
                x = rng() % 2 ? Up(x) : Down(x);
            } else if (p % 4 == 3) {
                y = rng() % 2 ? Up(y) : Down(y);
            }
            const double point[2] = {x, y};
            const int32_t fast = jmos_PointInsidePoly(point, &triangle);
            ASSERT_EQ(fast, jmos_PointInsidePoly(point, &repeated))
                << "triangle (" << v[0] << ", " << v[1] << "), (" << v[2] << ", " << v[3] << "), (" << v[4] << ", "
                << v[5] << "), point (" << x << ", " << y << ")";
            (fast != 0 ? settledInside : settledOutside) += 1;
        }
    }
    // Both answers must have come up often for the comparison to mean anything.
    EXPECT_GT(settledInside, 2000);
    EXPECT_GT(settledOutside, 2000);
}

} // namespace
