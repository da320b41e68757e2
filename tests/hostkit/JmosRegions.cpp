// Making, copying, converting and releasing regions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/jfga.h"
#include "hostkit/jgda.h"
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

// Lets a unique_ptr release a block through the library's own call. The report argument is null
// because a destructor has no caller to hand a report to.
struct BlockDeleter {
    void operator()(Jfga_CoordBlock* block) const { jfga_CoordBlockDelete(block, nullptr); }
};
using BlockPtr = std::unique_ptr<Jfga_CoordBlock, BlockDeleter>;

// Finds the value by byte arithmetic: data is cast to char, so stride and yOffset both count
// bytes, and point k starts k strides in. Going through the matrix's own offsets keeps the tests
// free of any assumption about how x and y are laid out. There is no range check, so k must lie in
// 0 .. pointCount - 1.
double MatrixValue(const Jgda_BaseData* m, int k, bool y)
{
    double value;
    std::memcpy(&value, reinterpret_cast<const char*>(m->data) + k * m->stride + (y ? m->yOffset : 0), sizeof value);
    return value;
}
// The mirror of MatrixValue, with the same addressing and the same demand on k. It writes into the
// matrix itself, so whoever owns that matrix sees the change.
void SetMatrixValue(Jgda_BaseData* m, int k, bool y, double value)
{
    std::memcpy(reinterpret_cast<char*>(m->data) + k * m->stride + (y ? m->yOffset : 0), &value, sizeof value);
}

double NaNWithPayload(uint64_t payload)
{
    // All exponent bits and the top mantissa bit are set, which makes a quiet NaN, and the payload
    // fills the bits below: 0x1234 gives 0x7ff8000000001234. A payload must stay within the low 51
    // bits, or it would run into the quiet bit, the exponent or the sign.
    const uint64_t bits = 0x7ff8000000000000ULL | payload;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Checks the one-outline layout: vertices bit for bit, index record {0}, ring 0 .. n-1, the box.
void ExpectOutline(const Jmos_Region* region, const std::vector<double>& xy, double minX, double minY, double maxX,
                   double maxY)
{
    // A failed ASSERT leaves only this helper, so the calling test carries on after it. The null
    // and count checks come first because the lines after them index what they have checked.
    ASSERT_NE(region, nullptr);
    const auto n = static_cast<int32_t>(xy.size() / 2);
    ASSERT_EQ(region->vertexCount, n);
    // Vertices are compared by bits, not with ==, since a NaN never equals itself and -0.0 equals
    // 0.0.
    for (int32_t k = 0; k < 2 * n; ++k)
        EXPECT_TRUE(pwtest::SameBits(region->vertices[k], xy[k])) << k;
    ASSERT_EQ(region->indexRecordCount, 1);
    ASSERT_EQ(region->indexRecords[0].count, 1);
    EXPECT_EQ(region->indexRecords[0].items[0], 0);
    ASSERT_EQ(region->polygonCount, 1);
    const Jmos_PolygonRecord& ring = region->polygons[0];
    ASSERT_EQ(ring.count, n);
    for (int32_t k = 0; k < n; ++k)
        EXPECT_EQ(ring.items[k], k);
    // Pointer equality is meant: the ring refers to the region's own vertex array and keeps no
    // second copy of the points.
    EXPECT_EQ(ring.vertices, region->vertices);
    EXPECT_EQ(ring.vertexCount, n);
    ASSERT_NE(region->boundingBox, nullptr);
    EXPECT_EQ(region->boundingBox->pointCount, 2);
    // The box is compared by value, unlike the vertices: either zero passes where a zero is
    // expected, and a NaN in the box fails.
    EXPECT_EQ(pwtest::BoxValue(region, 0, false), minX);
    EXPECT_EQ(pwtest::BoxValue(region, 0, true), minY);
    EXPECT_EQ(pwtest::BoxValue(region, 1, false), maxX);
    EXPECT_EQ(pwtest::BoxValue(region, 1, true), maxY);
}

class JmosRegions : public pwtest::HostFixture {};

TEST_F(JmosRegions, FromVerticesCopiesThePointsBitForBitAndCountsOneRegionAlone)
{
    // The points are (3, -0.0), (5, 1), (NaN, 4) and (-2, 2). The NaN x has to be passed over in
    // the box, which still runs from -2 to 5 in x, while the y of the same point counts and gives
    // the maximum of 4.
    const std::vector<double> xy{3, -0.0, 5, 1, NaNWithPayload(0x1234), 4, -2, 2};
    OwnedReport report;
    RegionPtr region(jmos_RegionFromVertices(4, xy.data(), report.Location()));
    EXPECT_FALSE(report);
    ExpectOutline(region.get(), xy, -2, -0.0, 5, 4);
    // The bounding box lies in the region's own block.
    EXPECT_EQ(jtst_Live(JTST_REGIONS), Baseline()[JTST_REGIONS] + 1);
    EXPECT_EQ(jtst_Live(JTST_MATRICES), Baseline()[JTST_MATRICES]);
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), Baseline()[JTST_HEAP_BLOCKS]);
    region.reset();
    EXPECT_TRUE(AtBaseline());
}

// Releases the region's own box on purpose, which counts as a misuse.
class JmosRegionBoxes : public pwtest::HostFixture {
protected:
    JmosRegionBoxes()
        : HostFixture(pwtest::Misuses::kOnPurpose)
    {}
};

// The region's own box is no matrix of its own to release: a release of it is refused with a
// report and leaves it as it was. A matrix put in its place is the region's, and goes with it.
TEST_F(JmosRegionBoxes, TheBoxGoesWithTheRegionAndAReplacedBoxToo)
{
    const std::vector<double> xy{0, 0, 4, 0, 0, 2};
    // Held by a raw pointer because the test releases the region by hand and checks the counts
    // afterwards.
    Jmos_Region* region = jmos_RegionFromVertices(3, xy.data(), nullptr);
    ASSERT_NE(region, nullptr);
    Jgda_BaseData* own = region->boundingBox;
    OwnedReport report;
    const int64_t misuses = jtst_Live(JTST_MISUSES);
    jgda_BaseDataDelete(own, report.Location());
    EXPECT_EQ(pwtest::ChainMessages(report.Get()), (std::vector<std::string>{"not a live matrix"}));
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + 1);
    // The whole layout is checked again, box included, to show that the refused release changed
    // nothing.
    ExpectOutline(region, xy, 0, 0, 4, 2);
    report.Reset();

    Jgda_BaseData* replacement = jgda_BaseDataCreate(2, 2, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, nullptr);
    ASSERT_NE(replacement, nullptr);
    // Overwriting the pointer loses nothing, as the old box lies in the region's block and goes
    // with it. From here on the replacement has no other owner, so the test must not delete it.
    region->boundingBox = replacement;
    EXPECT_EQ(jtst_Live(JTST_MATRICES), Baseline()[JTST_MATRICES] + 1);
    // Back at the baseline means that both the region and the replacement matrix, counted just
    // above, are gone.
    jmos_RegionFree(region);
    EXPECT_TRUE(AtBaseline());
}

TEST_F(JmosRegions, FromBlockTakesThePointsInTheirOrderAndLeavesTheBlock)
{
    OwnedReport report;
    BlockPtr block(jfga_BaseCoordBlockCreate(2, 4, 1, JGDA_TYPE_DOUBLE, report.Location()));
    ASSERT_TRUE(block && !report);
    // The first point, (10, 21), is not the lowest corner, so a conversion that sorted the points
    // or moved the start of the ring would be noticed. The box still comes out as 10, 20 to 12,
    // 21.
    const std::vector<double> xy{10, 21, 10, 20, 12, 20, 12, 21};
    for (int k = 0; k < 4; ++k) {
        SetMatrixValue(block->matrices[0], k, false, xy[2 * k]);
        SetMatrixValue(block->matrices[0], k, true, xy[2 * k + 1]);
    }
    RegionPtr region(jmos_SingleCoordBlockToRegion(block.get(), 0, report.Location()));
    EXPECT_FALSE(report);
    ExpectOutline(region.get(), xy, 10, 20, 12, 21);
    // The block is untouched and still the caller's.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(MatrixValue(block->matrices[0], k, true), xy[2 * k + 1]);
    // One block above the baseline is the caller's own: the conversion neither released it nor
    // left another behind.
    EXPECT_EQ(jtst_Live(JTST_BLOCKS), Baseline()[JTST_BLOCKS] + 1);
}

TEST_F(JmosRegions, CopyIsMemberByMemberAndIndependent)
{
    // A region from an intersection has two polygons and records that are not the identity.
    RegionPtr window = pwtest::MakeRegion({0.5, 2.5, 0.5, 2, 2.5, 2, 2.5, 2.5});
    // The window spans y 2 to 2.5, where the U has only its two arms. The intersection is
    // therefore two pieces, x 0.5 to 1 and x 2 to 2.5, each 0.5 by 0.5, which gives the total area
    // of 0.5 checked at the end.
    RegionPtr u = pwtest::MakeRegion({0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3});
    OwnedReport report;
    RegionPtr twoParts(jmos_PolyIntersect(window.get(), u.get(), 0.0, report.Location()));
    ASSERT_TRUE(twoParts);
    ASSERT_EQ(twoParts->indexRecordCount, 2);
    RegionPtr copy(jmos_RegionCopy(twoParts.get(), report.Location()));
    EXPECT_FALSE(report);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(pwtest::SameMembers(copy.get(), twoParts.get()));
    EXPECT_TRUE(pwtest::WellFormed(copy.get()));
    // Equal members could still be shared ones, so the addresses must differ too, down to the
    // index list of a single polygon.
    EXPECT_NE(copy->vertices, twoParts->vertices);
    EXPECT_NE(copy->boundingBox, twoParts->boundingBox);
    EXPECT_NE(copy->polygons[1].items, twoParts->polygons[1].items);
    // Changing the copy leaves the original alone, and releasing the original leaves the copy.
    copy->vertices[0] = 99.0;
    copy->polygons[1].items[0] = 0;
    EXPECT_FALSE(pwtest::SameMembers(copy.get(), twoParts.get()));
    // This second copy is taken after the first was altered, so it also shows that the original
    // kept its values. With the original and the first copy both released, the area below can come
    // only from memory that this copy owns.
    RegionPtr again(jmos_RegionCopy(twoParts.get(), report.Location()));
    twoParts.reset();
    copy.reset();
    ASSERT_TRUE(again);
    EXPECT_NEAR(pwtest::RegionArea(again.get()), 0.5, 1e-15);
}

TEST_F(JmosRegions, CopyKeepsTheBoundingBoxAsItIs)
{
    RegionPtr region = pwtest::MakeRegion({0, 0, 1, 0, 0, 1});
    // Puts a NaN where the box has its maximum x, a value the vertices could not produce. A copy
    // that worked the box out afresh would hold 1 there instead.
    SetMatrixValue(region->boundingBox, 1, false, NaNWithPayload(7));
    OwnedReport report;
    RegionPtr copy(jmos_RegionCopy(region.get(), report.Location()));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(pwtest::SameBits(pwtest::BoxValue(copy.get(), 1, false), NaNWithPayload(7)));
}

TEST_F(JmosRegions, OutlineToBlockFollowsTheRingOrder)
{
    const double vertices[6] = {0, 0, 1, 0, 0, 1};
    // Four ring entries over three vertices: indices 2, 0, 1, 0 give (0, 1), (0, 0), (1, 0), (0,
    // 0). The repeated index must come out as a repeated point, so the block has as many points as
    // the ring has entries, not as many as there are vertices.
    int32_t items[4] = {2, 0, 1, 0};
    const Jmos_PolygonRecord record{4, items, vertices, 3};
    OwnedReport report;
    BlockPtr block(jmos_PolygonToCoordinateBlock(&record, report.Location()));
    EXPECT_FALSE(report);
    ASSERT_TRUE(block);
    const Jgda_BaseData* m = block->matrices[0];
    ASSERT_EQ(m->pointCount, 4);
    const double expected[8] = {0, 1, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(MatrixValue(m, k, false), expected[2 * k]) << k;
        EXPECT_EQ(MatrixValue(m, k, true), expected[2 * k + 1]) << k;
    }
    EXPECT_EQ(jtst_Live(JTST_BLOCKS), Baseline()[JTST_BLOCKS] + 1);
}

TEST_F(JmosRegions, RegionThroughBlockAndBackIsBitForBit)
{
    // Holds a negative zero, a huge value, a NaN with a payload and the smallest subnormal, which
    // any arithmetic or change of format on the way could alter. The trip can be exact because
    // MakeRegion's ring lists the vertices in array order, so the block receives them in that
    // order.
    const std::vector<double> xy{0.1, 0.2, -0.0, 1e300, NaNWithPayload(3), 5e-324, 7, 8, 9, 10};
    RegionPtr region = pwtest::MakeRegion(xy);
    OwnedReport report;
    BlockPtr block(jmos_PolygonToCoordinateBlock(&region->polygons[0], report.Location()));
    ASSERT_TRUE(block);
    RegionPtr again(jmos_SingleCoordBlockToRegion(block.get(), 0, report.Location()));
    EXPECT_FALSE(report);
    EXPECT_TRUE(pwtest::SameMembers(again.get(), region.get()));
}

TEST_F(JmosRegions, BadCallsAreReported)
{
    RegionPtr good = pwtest::MakeRegion({0, 0, 1, 0, 0, 1});
    OwnedReport report;
    BlockPtr emptySlot(jfga_CoordBlockPtrCreate(1, report.Location()));
    BlockPtr noPoints(jfga_BaseCoordBlockCreate(2, 0, 1, JGDA_TYPE_DOUBLE, report.Location()));
    BlockPtr fourPoints(jfga_BaseCoordBlockCreate(2, 4, 1, JGDA_TYPE_DOUBLE, report.Location()));
    ASSERT_TRUE(emptySlot && noPoints && fourPoints && !report);
    // A shallow copy that shares the arrays of the good region. It must not be released, since
    // those arrays still belong to `good`, which has to outlive it.
    Jmos_Region noBox = *good;
    noBox.boundingBox = nullptr;
    Jmos_Region negative = *good;
    negative.polygonCount = -1;
    const double xy[2] = {1, 2};
    // With three vertices the valid indices are 0 to 2, so the 3 is the first one out of range.
    int32_t items[3] = {0, 1, 3};
    const Jmos_PolygonRecord beyond{3, items, good->vertices, 3};
    const Jmos_PolygonRecord empty{0, items, good->vertices, 3};
    const Jmos_PolygonRecord noVertices{3, items, nullptr, 3};

    struct BadCase {
        const char* label;
        std::function<void*(Jerr_ErrorReport**)> call;
        const char* function;
        const char* message;
    };
    // The calls return different pointer types, so each is cast to void* to fit one table. Every
    // case is expected to return null, and so the table needs no way to release a result.
    const BadCase cases[] = {
        {"no vertices", [&](Jerr_ErrorReport** e) { return (void*)jmos_RegionFromVertices(0, xy, e); },
         "jmos_RegionFromVertices", "The vertex count is less than 1"},
        {"negative count", [&](Jerr_ErrorReport** e) { return (void*)jmos_RegionFromVertices(-3, xy, e); },
         "jmos_RegionFromVertices", "The vertex count is less than 1"},
        {"null vertex array", [&](Jerr_ErrorReport** e) { return (void*)jmos_RegionFromVertices(1, nullptr, e); },
         "jmos_RegionFromVertices", "The vertex array is null"},
        {"null block", [&](Jerr_ErrorReport** e) { return (void*)jmos_SingleCoordBlockToRegion(nullptr, 0, e); },
         "jmos_SingleCoordBlockToRegion", "The coordinate block is null"},
        {"flags", [&](Jerr_ErrorReport** e) { return (void*)jmos_SingleCoordBlockToRegion(fourPoints.get(), 1, e); },
         "jmos_SingleCoordBlockToRegion", "The flags are not 0"},
        {"block without matrix",
         [&](Jerr_ErrorReport** e) { return (void*)jmos_SingleCoordBlockToRegion(emptySlot.get(), 0, e); },
         "jmos_SingleCoordBlockToRegion", "The coordinate block has no matrix"},
        {"block without points",
         [&](Jerr_ErrorReport** e) { return (void*)jmos_SingleCoordBlockToRegion(noPoints.get(), 0, e); },
         "jmos_SingleCoordBlockToRegion", "The coordinate block's matrix has no point"},
        {"copy of null", [&](Jerr_ErrorReport** e) { return (void*)jmos_RegionCopy(nullptr, e); }, "jmos_RegionCopy",
         "The region is null"},
        {"copy without box", [&](Jerr_ErrorReport** e) { return (void*)jmos_RegionCopy(&noBox, e); }, "jmos_RegionCopy",
         "The region is malformed"},
        {"copy with a negative count", [&](Jerr_ErrorReport** e) { return (void*)jmos_RegionCopy(&negative, e); },
         "jmos_RegionCopy", "The region is malformed"},
        {"block of null record", [&](Jerr_ErrorReport** e) { return (void*)jmos_PolygonToCoordinateBlock(nullptr, e); },
         "jmos_PolygonToCoordinateBlock", "The polygon record is null"},
        {"block of an index out of range",
         [&](Jerr_ErrorReport** e) { return (void*)jmos_PolygonToCoordinateBlock(&beyond, e); },
         "jmos_PolygonToCoordinateBlock", "The polygon record is malformed"},
        {"block of an empty record",
         [&](Jerr_ErrorReport** e) { return (void*)jmos_PolygonToCoordinateBlock(&empty, e); },
         "jmos_PolygonToCoordinateBlock", "The polygon record is malformed"},
        {"block of a record without vertices",
         [&](Jerr_ErrorReport** e) { return (void*)jmos_PolygonToCoordinateBlock(&noVertices, e); },
         "jmos_PolygonToCoordinateBlock", "The polygon record is malformed"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        OwnedReport bad;
        EXPECT_EQ(c.call(bad.Location()), nullptr);
        // The chain must hold exactly one message: a refused call reports once, under its own
        // name.
        EXPECT_EQ(pwtest::ChainMessages(bad.Get()), std::vector<std::string>{c.message});
        EXPECT_EQ(pwtest::ChainFunctions(bad.Get()), std::vector<std::string>{c.function});
        // A report already there stays chained beneath the new one.
        OwnedReport chained;
        // Both calls get the same location, so the second one finds a report already there and
        // must add to it rather than replace it.
        EXPECT_EQ(c.call(chained.Location()), nullptr);
        EXPECT_EQ(c.call(chained.Location()), nullptr);
        EXPECT_EQ(pwtest::ChainMessages(chained.Get()), (std::vector<std::string>{c.message, c.message}));
    }
}

TEST_F(JmosRegions, InjectedFaultsOfEveryOperationWithAnErrorArgument)
{
    RegionPtr region = pwtest::MakeRegion({0, 0, 1, 0, 0, 1});
    OwnedReport setup;
    BlockPtr block(jfga_BaseCoordBlockCreate(2, 3, 1, JGDA_TYPE_DOUBLE, setup.Location()));
    ASSERT_TRUE(block);
    const double xy[6] = {0, 0, 1, 0, 0, 1};
    struct Operation {
        Jtst_Operation op;
        std::function<void*(Jerr_ErrorReport**)> call;
        // Each operation brings its own release, because three of them return a region and one
        // returns a block.
        std::function<void(void*)> release;
    };
    const auto freeRegion = [](void* r) { jmos_RegionFree(static_cast<Jmos_Region*>(r)); };
    const Operation operations[] = {
        {JTST_jmos_RegionFromVertices, [&](Jerr_ErrorReport** e) { return (void*)jmos_RegionFromVertices(3, xy, e); },
         freeRegion},
        {JTST_jmos_SingleCoordBlockToRegion,
         [&](Jerr_ErrorReport** e) { return (void*)jmos_SingleCoordBlockToRegion(block.get(), 0, e); }, freeRegion},
        {JTST_jmos_RegionCopy, [&](Jerr_ErrorReport** e) { return (void*)jmos_RegionCopy(region.get(), e); },
         freeRegion},
        {JTST_jmos_PolygonToCoordinateBlock,
         [&](Jerr_ErrorReport** e) { return (void*)jmos_PolygonToCoordinateBlock(&region->polygons[0], e); },
         [](void* b) { jfga_CoordBlockDelete(static_cast<Jfga_CoordBlock*>(b), nullptr); }},
    };
    for (const Operation& operation : operations) {
        for (Jtst_FaultMode mode : {JTST_FAULT_NULL, JTST_FAULT_REPORT, JTST_FAULT_BOTH}) {
            SCOPED_TRACE(std::string(jtst_OperationName(operation.op)) + " mode " + std::to_string(mode));
            // Counted anew for each mode and after the shared region and block were made, so that
            // only what this one call leaves behind can show up.
            const pwtest::LiveCounts before = pwtest::LiveCounts::Now();
            // The 1 plans the fault for the very next call of this operation.
            jtst_FailCall(operation.op, 1, mode);
            OwnedReport report;
            void* result = operation.call(report.Location());
            // In the report-only mode the call still does its work and returns a real object
            // beside the report. A report therefore does not mean that there is nothing to
            // release; the other two modes return null.
            EXPECT_EQ(result != nullptr, mode == JTST_FAULT_REPORT);
            if (mode == JTST_FAULT_NULL) {
                EXPECT_FALSE(report);
            } else {
                EXPECT_EQ(pwtest::ChainMessages(report.Get()), std::vector<std::string>{"injected fault"});
                EXPECT_EQ(pwtest::ReportFunction(report.Get()), jtst_OperationName(operation.op));
            }
            // Runs in all three modes, so in two of them the release functions are handed null.
            operation.release(result);
            report.Reset();
            EXPECT_TRUE(pwtest::SameLiveCounts(before, pwtest::LiveCounts::Now()));
        }
    }
    // Each planned fault was used up by its call, so none is left to strike a later test.
    EXPECT_EQ(jtst_PendingFaults(), 0);
}

TEST_F(JmosRegions, FreeAcceptsNullAndReleasesEvenUnderAPlannedFault)
{
    jmos_RegionFree(nullptr);
    // The temporary vector is gone at the end of this statement, which is fine because the region
    // holds copies of the points.
    Jmos_Region* region = jmos_RegionFromVertices(3, std::vector<double>{0, 0, 1, 0, 0, 1}.data(), nullptr);
    ASSERT_NE(region, nullptr);
    pwtest::CallLog log;
    // The release returns nothing and takes no error argument, so a planned fault has no way to
    // show. The region must be freed all the same, or a test that injects faults would leak.
    jtst_FailCall(JTST_jmos_RegionFree, 1, JTST_FAULT_BOTH);
    jmos_RegionFree(region);
    log.Stop();
    EXPECT_EQ(log.Names(), "jmos_RegionFree");
    EXPECT_EQ(log.Calls()[0].object, region);
    EXPECT_TRUE(AtBaseline());
}

// Not under the fixture: a refused release counts as a misuse, which the fixture would see.
TEST(JmosRegionsMisuse, FreeRefusesWhatIsNotALiveRegion)
{
    // Without the fixture there is no baseline, so the starting counts are taken by hand and
    // everything below is relative to them.
    const int64_t misuses = jtst_Live(JTST_MISUSES);
    const int64_t regions = jtst_Live(JTST_REGIONS);
    const int64_t matrices = jtst_Live(JTST_MATRICES);
    Jmos_Region* region = jmos_RegionFromVertices(3, std::vector<double>{0, 0, 1, 0, 0, 1}.data(), nullptr);
    ASSERT_NE(region, nullptr);
    // The copy carries the live region's pointers but has an address of its own. Releasing it must
    // be refused by that address, before any of the pointers is followed, or the real region would
    // lose its arrays.
    Jmos_Region onStack = *region;
    jmos_RegionFree(&onStack);
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + 1);
    EXPECT_EQ(jtst_Live(JTST_REGIONS), regions + 1);
    EXPECT_EQ(jtst_Live(JTST_MATRICES), matrices);
    jmos_RegionFree(region);
    // The second release names an address that is no longer live. It adds one misuse, making two
    // in all, and must not take the region count below where it started.
    jmos_RegionFree(region);
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + 2);
    EXPECT_EQ(jtst_Live(JTST_REGIONS), regions);
    EXPECT_EQ(jtst_Live(JTST_MATRICES), matrices);
}

} // namespace
