// Usability and sameness of models, and the exact comparison of their regions.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"

namespace {

using pwtest::Affine;
using pwtest::CallLog;
using pwtest::kScale;
using pwtest::kShear;
using pwtest::kThreePieces;
using pwtest::kTurn;
using pwtest::MakeModel;
using pwtest::MakePieces;
using pwtest::NewModel;
using pwtest::PieceSet;
using pwtest::PieceSpec;
using pwtest::PrintCapture;
using pwtest::PrintedChain;
using pwtest::Rectangle;
using pwtest::RegionPtr;
using pwtest::ReportEntry;

// Checks what IsUsable and IsSameAs answer, and which host calls they make to get there. Models
// are built from lists of pieces, a CallLog records the host calls made while it runs, and
// jtst_FailCall makes a chosen call of one operation go wrong. Call names and their order are
// asserted as well as results, so an extra or reordered host call breaks these tests even when the
// answer stays right. Region comparison is probed by changing one member of one region and
// comparing in both directions.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Read as two rows of three, the second row is twice the first: 1*4 - 2*2 = 0, so the transform
// has no inverse.
const Affine kSingular{1.0, 2.0, 0.0, 2.0, 4.0, 0.0};

class CompareTest : public pwtest::HostFixture {};

TEST_F(CompareTest, UsableWhenEveryTransformIs)
{
    // With no piece to ask, the answer is 0 and not a vacuous yes.
    const PiecewiseXForm empty;
    CallLog log;
    EXPECT_EQ(empty.IsUsable(), 0);
    EXPECT_EQ(log.Size(), 0) << log.Names();

    const PiecewiseXForm model = MakeModel(kThreePieces);
    // Building the model makes copy calls of its own, so the log starts afresh to hold just those
    // of IsUsable.
    log.Restart();
    EXPECT_EQ(model.IsUsable(), 1);
    log.Stop();
    EXPECT_EQ(log.Names(), "jxfr_XFormIsUsable jxfr_XFormIsUsable jxfr_XFormIsUsable");
    // The log can still be read after Stop. Entry i must name the transform of piece i, which
    // fixes the order of the questions as well as their number.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(jtst_LogAt(i).object, model.PieceXForm(i)) << "piece " << i;
    }

    const PiecewiseXForm noRegions = MakeModel({{kScale, {}, {}}, {kTurn, {}, {}}});
    EXPECT_EQ(noRegions.IsUsable(), 1) << "regions play no part";
}

// The report of a failed usability test is released without being printed.
TEST_F(CompareTest, UnusableTransformStopsTheTestSilently)
{
    // The singular transform sits in the middle, so the log can show that the search stops there:
    // two questions for three pieces.
    const PiecewiseXForm model =
        MakeModel({{kScale, {}, {}}, {kSingular, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 1, 1)}, {kTurn, {}, {}}});
    PrintCapture printed;
    CallLog log;
    EXPECT_EQ(model.IsUsable(), 0);
    log.Stop();
    EXPECT_EQ(log.Names(), "jxfr_XFormIsUsable jxfr_XFormIsUsable jerr_DeleteErrorReportEx");
    EXPECT_TRUE(printed.Lines().empty()) << printed.Text();

    // Both modes make the host's answer a no, once without a report and once with one. Either has
    // to end in 0.
    for (Jtst_FaultMode mode : {JTST_FAULT_NULL, JTST_FAULT_BOTH}) {
        const PiecewiseXForm usable = MakeModel(kThreePieces);
        // The number counts calls of this operation from the moment of arming, so pieces 0 and 1
        // pass and the last piece fails.
        jtst_FailCall(JTST_jxfr_XFormIsUsable, 3, mode);
        EXPECT_EQ(usable.IsUsable(), 0) << mode;
    }
    // A "usable" answer that comes with a report stays usable, and the report does not leak.
    jtst_FailCall(JTST_jxfr_XFormIsUsable, 2, JTST_FAULT_REPORT);
    EXPECT_EQ(MakeModel(kThreePieces).IsUsable(), 1);
    // A fault still pending would mean that call 2 was not made and that the check above proved
    // nothing.
    EXPECT_EQ(jtst_PendingFaults(), 0);
    EXPECT_TRUE(printed.Lines().empty()) << printed.Text();
}

TEST_F(CompareTest, DifferentCountsAreNotTheSameWithoutAHostCall)
{
    const PiecewiseXForm three = MakeModel(kThreePieces);
    // These are the first two pieces of the longer model, so a loop over the shorter count would
    // find no difference; the counts themselves have to be compared.
    const PiecewiseXForm two = MakeModel({kThreePieces[0], kThreePieces[1]});
    const PiecewiseXForm empty;
    // The log starts once the models exist. The temporary empty model made further down adds
    // nothing to it, since making and destroying an empty model needs no host call.
    CallLog log;
    EXPECT_EQ(three.IsSameAs(two), 0);
    EXPECT_EQ(two.IsSameAs(three), 0);
    EXPECT_EQ(empty.IsSameAs(three), 0);
    EXPECT_EQ(three.IsSameAs(empty), 0);
    EXPECT_EQ(empty.IsSameAs(PiecewiseXForm()), 1) << "two empty models are the same";
    EXPECT_EQ(empty.IsSameAs(empty), 1);
    log.Stop();
    EXPECT_EQ(log.Size(), 0) << log.Names();
}

TEST_F(CompareTest, SameModelsCompareOtherTransformFirstPieceByPiece)
{
    const PiecewiseXForm model = MakeModel(kThreePieces);
    // The copy holds transform objects of its own, so the logged pointer tells which of the two
    // models' transforms was handed over first.
    const PiecewiseXForm copy(model);
    CallLog log;
    EXPECT_EQ(model.IsSameAs(copy), 1);
    log.Stop();
    // Regions are compared member by member, never through the region service.
    EXPECT_EQ(log.Names(), "jxfr_XFormIsSame jxfr_XFormIsSame jxfr_XFormIsSame");
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(jtst_LogAt(i).object, copy.PieceXForm(i)) << "piece " << i << ": the other model's transform first";
    }
    // The reverse direction runs after the log has stopped, so it checks the answer alone.
    EXPECT_EQ(copy.IsSameAs(model), 1);
}

TEST_F(CompareTest, FirstDifferenceEndsTheComparisonQuietly)
{
    std::vector<PieceSpec> changed = kThreePieces;
    // nextafter gives the closest double above 4.0, about 8.9e-16 higher, so a comparison with a
    // tolerance would miss the change.
    changed[1].coefficients[5] = std::nextafter(4.0, 5.0);
    const PiecewiseXForm model = MakeModel(kThreePieces);
    const PiecewiseXForm other = MakeModel(changed);
    PrintCapture printed;
    CallLog log;
    EXPECT_EQ(model.IsSameAs(other), 0);
    log.Stop();
    // Piece 0 takes one call and compares the same, piece 1 takes the second and differs, and the
    // result is settled.
    EXPECT_EQ(log.Names(), "jxfr_XFormIsSame jxfr_XFormIsSame") << "piece 2 is never looked at";
    EXPECT_TRUE(printed.Lines().empty()) << "a difference is no failure: " << printed.Text();
}

// A failed transform comparison is printed and released; a report that comes with a "same"
// answer is released before the regions are compared and never printed.
TEST_F(CompareTest, ReportsOfTheTransformComparison)
{
    const PiecewiseXForm model = MakeModel(kThreePieces);
    const PiecewiseXForm copy(model);
    PrintCapture printed;
    for (Jtst_FaultMode mode : {JTST_FAULT_NULL, JTST_FAULT_BOTH}) {
        // The capture lives across both rounds, so it is emptied to keep one round's report out of
        // the next round's chain.
        printed.Clear();
        jtst_FailCall(JTST_jxfr_XFormIsSame, 2, mode);
        EXPECT_EQ(model.IsSameAs(copy), 0) << mode;
        const std::vector<ReportEntry> chain = PrintedChain(printed.Lines());
        if (mode == JTST_FAULT_NULL) {
            EXPECT_TRUE(chain.empty()) << printed.Text();
        } else {
            // One entry means that the host's report is printed as it came, with no entry of the
            // model's own in front of it. The size is asserted because the next lines read entry
            // 0.
            ASSERT_EQ(chain.size(), 1u) << printed.Text();
            EXPECT_EQ(chain[0].function, "jxfr_XFormIsSame");
            EXPECT_EQ(chain[0].message, "injected fault");
        }
    }

    printed.Clear();
    // Two faults on one operation can wait together. Calls 1 and 3 bring a report with a "same"
    // answer while call 2 runs untouched.
    jtst_FailCall(JTST_jxfr_XFormIsSame, 1, JTST_FAULT_REPORT);
    jtst_FailCall(JTST_jxfr_XFormIsSame, 3, JTST_FAULT_REPORT);
    EXPECT_EQ(model.IsSameAs(copy), 1);
    EXPECT_EQ(jtst_PendingFaults(), 0);

    // The regions of piece 1 differ, right after a "same" transform that came with a report.
    std::vector<PieceSpec> moved = kThreePieces;
    // The transform of piece 1 stays as it was, so the verdict has to come from the source region.
    moved[1].source = Rectangle(0, 0, 10, 11);
    const PiecewiseXForm other = MakeModel(moved);
    jtst_FailCall(JTST_jxfr_XFormIsSame, 2, JTST_FAULT_REPORT);
    EXPECT_EQ(model.IsSameAs(other), 0);
    EXPECT_EQ(jtst_PendingFaults(), 0);
    // The capture was last cleared before the two armed reports above, so this covers both
    // comparisons: neither the "same" result nor the region difference may print.
    EXPECT_TRUE(printed.Lines().empty()) << printed.Text();
}

TEST_F(CompareTest, ModelsDifferingOnlyInTheirAffinesAreTheSame)
{
    PiecewiseXForm model = MakeModel(kThreePieces);
    PiecewiseXForm other = MakeModel(kThreePieces);
    const double affine[6]{0.5, 0.0, 100.0, 0.0, -0.5, 200.0};
    // One model now has this affine and the other keeps the identity it got on loading. IsSameAs
    // looks at pieces and leaves the affine out.
    model.SetupAppendedAffine(affine);
    EXPECT_EQ(model.IsSameAs(other), 1);
    EXPECT_EQ(other.IsSameAs(model), 1);
}

TEST_F(CompareTest, NullRegionsMatchOnlyNullRegions)
{
    const PiecewiseXForm bare = MakeModel({{kScale, {}, {}}, {kTurn, {}, {}}});
    const PiecewiseXForm bareToo = MakeModel({{kScale, {}, {}}, {kTurn, {}, {}}});
    // The transforms equal those of the bare model, so the result hangs on piece 1 alone, where
    // null meets a real region.
    const PiecewiseXForm withRegions =
        MakeModel({{kScale, {}, {}}, {kTurn, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 1, 1)}});
    EXPECT_EQ(bare.IsSameAs(bareToo), 1);
    // Both directions matter: the null region is on the calling model's side here and on the
    // argument's side in the next check. A null test on one side would miss one of them.
    EXPECT_EQ(bare.IsSameAs(withRegions), 0);
    EXPECT_EQ(withRegions.IsSameAs(bare), 0);
}

// A model compared with itself compares every region by identity, NaN coordinates and all;
// a copy of it holds distinct regions with the same NaN, and so is not the same.
TEST_F(CompareTest, SamePointerMatchesEvenWithNaN)
{
    // The NaN is the x of the second vertex in piece 1. NaN is unequal to itself, so a comparison
    // by value can't find this region the same even as itself; the pointers have to be compared
    // first.
    const std::vector<PieceSpec> withNaN{
        {kScale, {}, {}},
        {kShear, {0, 0, kNaN, 0, 10, 10, 0, 10}, Rectangle(3, 4, 18, 21.5)},
    };
    const PiecewiseXForm model = MakeModel(withNaN);
    const PiecewiseXForm copy(model);
    EXPECT_EQ(model.IsSameAs(model), 1);
    EXPECT_EQ(copy.IsSameAs(copy), 1);
    EXPECT_EQ(model.IsSameAs(copy), 0);
    EXPECT_EQ(copy.IsSameAs(model), 0);
}

// Two models alike but for one change to the source or destination region of piece 1.
struct RegionCase {
    std::string name;
    std::vector<double> first;
    std::vector<double> second;
    // Null when the row needs no change beyond its vertex lists.
    std::function<void(Jmos_Region&)> changeSecond; // applied to the second region before loading
    bool destination;                               // the change is in the destination region
    bool same;
};

// Raises the second x of the bounding box by the smallest possible step and leaves the vertices
// alone, so the box is the one member that differs. From 10 the step is about 1.8e-15.
void ChangeBoxMaxX(Jmos_Region& region)
{
    Jgda_BaseData* box = region.boundingBox;
    // The stride is in bytes, hence the detour through char*. Added to a double pointer it would
    // land far beyond the second point.
    double* x1 = reinterpret_cast<double*>(reinterpret_cast<char*>(box->data) + box->stride);
    *x1 = std::nextafter(*x1, 1e9);
}

TEST_F(CompareTest, RegionsAreComparedMemberByMember)
{
    const std::vector<double> square = Rectangle(0, 0, 10, 10);
    // The rows pin down comparison by value: -0.0 equals 0.0, which a bytewise compare would deny,
    // and NaN differs from NaN, which a bytewise compare would accept. The 1e-300 row rules out a
    // tolerance. The last row writes 3 where 3 already stands, showing that the change itself does
    // no harm when the values agree.
    const std::vector<RegionCase> cases{
        {"equal outlines", square, square, nullptr, false, true},
        {"equal destinations", square, square, nullptr, true, true},
        {"signed zero",
         {0.0, 0.0, 10, 0.0, 10, 10, 0.0, 10},
         {-0.0, -0.0, 10, -0.0, 10, 10, -0.0, 10},
         nullptr,
         false,
         true},
        {"signed zero in a destination",
         {0.0, 0.0, 10, 0.0, 10, 10},
         {-0.0, 0.0, 10, -0.0, 10, 10},
         nullptr,
         true,
         true},
        {"a NaN in both", {0, 0, 10, kNaN, 10, 10}, {0, 0, 10, kNaN, 10, 10}, nullptr, false, false},
        {"a NaN in both destinations", {0, 0, 10, kNaN, 10, 10}, {0, 0, 10, kNaN, 10, 10}, nullptr, true, false},
        {"one vertex x differs", square, {0, 0, 10, 0, 10, 10, 1e-300, 10}, nullptr, false, false},
        {"one vertex y differs", square, {0, 0, 10, 0, 10, std::nextafter(10.0, 0.0), 0, 10}, nullptr, false, false},
        {"one destination vertex differs", square, {0, 0, 10, 0, 10, 10, 0, 9}, nullptr, true, false},
        {"vertex order differs", square, {0, 0, 0, 10, 10, 10, 10, 0}, nullptr, false, false},
        {"one more vertex", square, {0, 0, 10, 0, 10, 10, 0, 10, 0, 5}, nullptr, false, false},
        {"bounding box differs", square, square, ChangeBoxMaxX, false, false},
        {"one polygon-record integer differs", square, square,
         [](Jmos_Region& region) { region.polygons[0].items[3] = 2; }, false, false},
        {"one polygon-record integer differs in a destination", square, square,
         [](Jmos_Region& region) { region.polygons[0].items[0] = 1; }, true, false},
        {"polygon records alike after the change", square, square,
         [](Jmos_Region& region) { region.polygons[0].items[3] = 3; }, false, true},
    };
    for (const RegionCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The region not under test is the same in both models, so the row's outcome rests on the
        // side it names.
        const std::vector<double> other = row.destination ? Rectangle(3, 4, 18, 21.5) : Rectangle(-1, -1, 1, 1);
        // Piece 0 has no regions and matches, so the comparison has to get past a pair of nulls
        // before it reaches the changed piece.
        std::vector<PieceSpec> firstPieces{{kScale, {}, {}}, {kShear, {}, {}}};
        std::vector<PieceSpec> secondPieces = firstPieces;
        firstPieces[1].source = row.destination ? other : row.first;
        firstPieces[1].destination = row.destination ? row.first : other;
        secondPieces[1].source = row.destination ? other : row.second;
        secondPieces[1].destination = row.destination ? row.second : other;
        // The second set is built separately because its region must be altered between creation
        // and loading; the model then copies the altered region.
        PieceSet secondSet = MakePieces(secondPieces);
        if (row.changeSecond) {
            row.changeSecond(row.destination ? *secondSet.destinations[1] : *secondSet.sources[1]);
        }
        const PiecewiseXForm first = MakeModel(firstPieces);
        const PiecewiseXForm second(secondSet.Count(), secondSet.XForms(), secondSet.Sources(),
                                    secondSet.Destinations());
        // A load that failed on the altered region would leave an empty model, and rows expecting
        // "not the same" would then pass for the wrong reason.
        ASSERT_EQ(second.PieceCount(), 2) << "the changed region still copies";
        PrintCapture printed;
        EXPECT_EQ(first.IsSameAs(second), row.same ? 1 : 0);
        EXPECT_EQ(second.IsSameAs(first), row.same ? 1 : 0);
        EXPECT_TRUE(printed.Lines().empty()) << printed.Text();
    }
}

// Index records take part too: the second region's one index record names another polygon.
TEST_F(CompareTest, OneIndexRecordIntegerMakesRegionsDiffer)
{
    const std::vector<PieceSpec> pieces{{kScale, {}, {}}, {kShear, Rectangle(0, 0, 10, 10), Rectangle(0, 0, 5, 5)}};
    PieceSet changedSet = MakePieces(pieces);
    Jmos_Region* changed = changedSet.sources[1];
    // These two assertions make sure that the record and the item written below exist.
    ASSERT_EQ(changed->indexRecordCount, 1);
    ASSERT_EQ(changed->indexRecords[0].count, 1);
    changed->indexRecords[0].items[0] = 7;
    const PiecewiseXForm model = MakeModel(pieces);
    const PiecewiseXForm other(changedSet.Count(), changedSet.XForms(), changedSet.Sources(),
                               changedSet.Destinations());
    // As above, an empty model would differ by its count and hide whether index records are
    // compared.
    ASSERT_EQ(other.PieceCount(), 2);
    EXPECT_EQ(model.IsSameAs(other), 0);
    // The index is put back before changedSet goes out of scope and its regions are released.
    changed->indexRecords[0].items[0] = 0;
}

} // namespace
