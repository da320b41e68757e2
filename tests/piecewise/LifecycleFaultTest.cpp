// Every copy and allocation of a load failing in turn: the model ends empty and nothing leaks.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/ModelAccess.h"
#include "support/Models.h"
#include "support/Reports.h"

namespace {

using pwtest::Affine;
using pwtest::AppendedAffineOf;
using pwtest::CallLog;
using pwtest::HoldsPieces;
using pwtest::IsEmptyModel;
using pwtest::kIdentity;
using pwtest::kScale;
using pwtest::kShear;
using pwtest::kThreePieces;
using pwtest::kTurn;
using pwtest::kWindowAffine;
using pwtest::LiveCounts;
using pwtest::MakePieces;
using pwtest::ModelAccess;
using pwtest::NewModel;
using pwtest::PieceSet;
using pwtest::PieceSpec;
using pwtest::PrintCapture;
using pwtest::PrintedChain;
using pwtest::Rectangle;
using pwtest::ReportEntry;

// Loading kThreePieces takes four region copies, three transform copies and three arrays.

const char* ModeName(Jtst_FaultMode mode)
{
    // The three modes differ in what the caller gets: an object along with a report, null alone,
    // or null along with a report. The text is used in traces and failure messages.
    switch (mode) {
    case JTST_FAULT_REPORT:
        return "object and report";
    case JTST_FAULT_NULL:
        return "null without report";
    case JTST_FAULT_BOTH:
        return "null and report";
    }
    return "?";
}

// The caller's arrays still hold the caller's own objects, unchanged.
::testing::AssertionResult CallerObjectsIntact(const PieceSet& set, const std::vector<jxfr_XForm*>& xforms,
                                               const std::vector<Jmos_Region*>& sources,
                                               const std::vector<Jmos_Region*>& destinations)
{
    // The vectors are compared by pointer. This catches a load that clears or replaces a slot in
    // the caller's arrays, for instance a rollback working on the wrong array.
    if (set.xforms != xforms || set.sources != sources || set.destinations != destinations) {
        return ::testing::AssertionFailure() << "the caller's arrays changed";
    }
    // The expected contents come from kThreePieces, so this works just for sets made from that
    // list.
    for (size_t i = 0; i < kThreePieces.size(); ++i) {
        // Equal pointers don't prove untouched objects, so coefficients and vertices are read back
        // through them as well.
        if (pwtest::AffineOf(set.xforms[i]) != kThreePieces[i].coefficients ||
            pwtest::VerticesOf(set.sources[i]) != kThreePieces[i].source ||
            pwtest::VerticesOf(set.destinations[i]) != kThreePieces[i].destination) {
            return ::testing::AssertionFailure() << "the caller's piece " << i << " changed";
        }
    }
    return ::testing::AssertionSuccess();
}

class LifecycleFaultTest : public pwtest::HostFixture {};

// One row per operation that a load depends on. Calls from the same spot in a loop share a
// reported line, so there can be fewer places than calls.
struct FaultCase {
    Jtst_Operation op;
    const char* message; // the load's own report
    int failingCalls;    // calls of op in one load of kThreePieces
    int distinctPlaces;  // failing places in the code among them
};

// Fail call 1, 2, 3, ... of each operation until the load goes through.
TEST_F(LifecycleFaultTest, EachFailingCopyLeavesAnEmptyModelAndNothingAlive)
{
    // Two of the pieces have regions, and source and destination are copied at separate places: 4
    // calls, 2 places. The transform copy is a single place reached once per piece, 3 calls, while
    // the three arrays are allocated at three places.
    const std::vector<FaultCase> cases{
        {JTST_jmos_RegionCopy, "jmos_RegionCopy failed", 4, 2},
        {JTST_jxfr_XFormCopy, "jxfr_XFormCopy failed", 3, 1},
        {JTST_jmsc_HeapCalloc, "No memory", 3, 3},
    };
    PieceSet set = MakePieces(kThreePieces);
    // Snapshots of the pointers, taken before the first load, for CallerObjectsIntact to compare
    // with after each failure.
    const std::vector<jxfr_XForm*> xforms = set.xforms;
    const std::vector<Jmos_Region*> sources = set.sources;
    const std::vector<Jmos_Region*> destinations = set.destinations;
    for (const FaultCase& row : cases) {
        for (Jtst_FaultMode mode : {JTST_FAULT_REPORT, JTST_FAULT_NULL, JTST_FAULT_BOTH}) {
            // the heap has no error argument: every mode is a plain null there
            const bool chained = row.op != JTST_jmsc_HeapCalloc && mode != JTST_FAULT_NULL;
            // Collects the line number from each failure's report; as a set, it keeps a line just
            // once however many calls fail there.
            std::set<int32_t> lines;
            int failures = 0;
            // The loop has no end condition of its own and leaves by the break below. For
            // transform copies, rounds 1 to 3 fail, and in round 4 the fault stays pending because
            // a load makes just three such calls.
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(jtst_OperationName(row.op)) + " call " + std::to_string(nth) + ", " +
                             ModeName(mode));
                // Stops the test if each round keeps failing, which would otherwise loop forever.
                ASSERT_LE(nth, 20) << "the load never went through";
                const LiveCounts before = LiveCounts::Now();
                jtst_FailCall(row.op, nth, mode);
                PrintCapture printed;
                PiecewiseXForm model(set.Count(), set.XForms(), set.Sources(), set.Destinations());
                // A fault left pending means that the load made fewer than nth calls of this
                // operation, so nothing went wrong and the model must be complete.
                if (jtst_PendingFaults() != 0) {
                    // Left armed, the fault would strike in a later load and spoil its count.
                    jtst_ClearFaults();
                    EXPECT_TRUE(HoldsPieces(model, kThreePieces));
                    EXPECT_TRUE(printed.Lines().empty()) << printed.Text();
                    break;
                }
                ++failures;
                EXPECT_TRUE(IsEmptyModel(model));
                EXPECT_EQ(AppendedAffineOf(model), kIdentity);
                // The counts are compared before the destructor runs, so a copy that the rollback
                // forgot can't be hidden by a later cleanup. In the object-and-report mode this
                // includes the object that the failing call did return.
                EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now())) << "with the empty model alive";
                EXPECT_TRUE(CallerObjectsIntact(set, xforms, sources, destinations));

                const std::vector<ReportEntry> chain = PrintedChain(printed.Lines());
                // Two entries when the host supplied a cause: the load's own report first, then
                // the host's. With no host report, the load's entry stands alone. The assertion
                // also protects the read of entry 1 below.
                ASSERT_EQ(chain.size(), chained ? 2u : 1u) << printed.Text();
                EXPECT_EQ(chain[0].function, "PiecewiseXForm::SetupXForm");
                EXPECT_EQ(chain[0].severity, 2);
                EXPECT_EQ(chain[0].message, row.message);
                EXPECT_GT(chain[0].line, 0);
                lines.insert(chain[0].line);
                if (chained) {
                    EXPECT_EQ(chain[1].function, jtst_OperationName(row.op));
                    EXPECT_EQ(chain[1].message, "injected fault");
                }
            }
            // Checks the table itself: if a load starts to make more or fewer of these calls, the
            // row has to be updated.
            EXPECT_EQ(failures, row.failingCalls) << jtst_OperationName(row.op) << ", " << ModeName(mode);
            EXPECT_EQ(static_cast<int>(lines.size()), row.distinctPlaces)
                << jtst_OperationName(row.op) << ": each failing place reports its own line";
        }
    }
}

// A copy that returns an object together with a report: the object sits in its slot and goes
// with the rollback, transforms first, then each region array.
TEST_F(LifecycleFaultTest, RollbackReleasesInItsOrder)
{
    PieceSet set = MakePieces(kThreePieces);
    // The second transform copy belongs to piece 1. By then piece 0 has its transform, and piece 1
    // has both regions and, in this mode, a transform too.
    jtst_FailCall(JTST_jxfr_XFormCopy, 2, JTST_FAULT_REPORT);
    PrintCapture printed;
    CallLog log;
    PiecewiseXForm model(set.Count(), set.XForms(), set.Sources(), set.Destinations());
    log.Stop();
    // Piece 0 has no regions, so its transform is copied directly after the arrays. The rollback
    // makes no release call for slots that are still null: two transforms and one region per
    // array, though each array has three slots.
    EXPECT_EQ(log.Names(), "jmsc_HeapCalloc jmsc_HeapCalloc jmsc_HeapCalloc "
                           "jxfr_XFormCopy jmos_RegionCopy jmos_RegionCopy jxfr_XFormCopy "
                           "jerr_CreateErrorReport jerr_PrintErrorReport jerr_DeleteErrorReportEx "
                           "jxfr_XFormFree jxfr_XFormFree jmsc_HeapFree "
                           "jmos_RegionFree jmsc_HeapFree "
                           "jmos_RegionFree jmsc_HeapFree");
    const std::vector<Jtst_Call> calls = log.Calls();
    // The indexes below run up to 16, so a shorter log must stop the test here.
    ASSERT_EQ(calls.size(), 17u);
    // Entries 0 to 9 are three allocations, four copies and three report calls, which makes 10 and
    // 11 the two transform releases.
    EXPECT_NE(calls[10].object, calls[11].object) << "each transform copy released once";
    EXPECT_NE(calls[13].object, nullptr);
    EXPECT_NE(calls[15].object, nullptr);
    EXPECT_NE(calls[13].object, calls[15].object) << "source and destination copies are distinct";
    // An array released twice would shrink the set below three.
    const std::set<const void*> arrays{calls[12].object, calls[14].object, calls[16].object};
    EXPECT_EQ(arrays.size(), 3u) << "three distinct arrays";
    EXPECT_TRUE(IsEmptyModel(model));
    const std::vector<ReportEntry> chain = PrintedChain(printed.Lines());
    ASSERT_EQ(chain.size(), 2u) << printed.Text();
    EXPECT_EQ(chain[0].message, "jxfr_XFormCopy failed");
}

// A source region without its destination cannot be copied: the load fails like any other copy.
TEST_F(LifecycleFaultTest, SourceWithoutDestinationFailsTheLoad)
{
    PieceSet set = MakePieces(kThreePieces);
    // The set owns this region, so the pointer is kept and put back at the end; otherwise nobody
    // would release it.
    Jmos_Region* destination = set.destinations[2];
    // Piece 2 keeps its source, and it is the source that decides whether a piece has regions. The
    // load therefore goes on to copy the null destination.
    set.destinations[2] = nullptr;
    const LiveCounts before = LiveCounts::Now();
    PrintCapture printed;
    {
        PiecewiseXForm model(set.Count(), set.XForms(), set.Sources(), set.Destinations());
        EXPECT_TRUE(IsEmptyModel(model));
    }
    EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
    const std::vector<ReportEntry> chain = PrintedChain(printed.Lines());
    ASSERT_EQ(chain.size(), 2u) << printed.Text();
    EXPECT_EQ(chain[0].function, "PiecewiseXForm::SetupXForm");
    EXPECT_EQ(chain[0].message, "jmos_RegionCopy failed");
    // The second entry shows that the refusal comes from the host's own null check and is passed
    // on as the cause.
    EXPECT_EQ(chain[1].function, "jmos_RegionCopy");
    EXPECT_EQ(chain[1].message, "The region is null");
    set.destinations[2] = destination;
}

// A reload that fails leaves the model empty and its affine as it was.
TEST_F(LifecycleFaultTest, FailedReloadKeepsTheAffine)
{
    PieceSet set = MakePieces(kThreePieces);
    // The old model has one piece without regions, which makes the counts below easy to follow:
    // one transform and three arrays.
    auto model = NewModel({{kTurn, {}, {}}});
    model->SetupAppendedAffine(kWindowAffine.data());
    const LiveCounts before = LiveCounts::Now();
    // Piece 1 uses up region copies 1 and 2, so the third is the source of piece 2 and the
    // rollback has finished pieces to undo.
    jtst_FailCall(JTST_jmos_RegionCopy, 3, JTST_FAULT_BOTH);
    PrintCapture printed;
    ModelAccess::SetupXForm(*model, set.Count(), set.XForms(), set.Sources(), set.Destinations());
    EXPECT_EQ(jtst_PendingFaults(), 0);
    EXPECT_TRUE(IsEmptyModel(*model));
    // A load that succeeds sets the affine back to identity. Here it must survive, so that reset
    // may not happen before the copies have gone through.
    EXPECT_EQ(AppendedAffineOf(*model), kWindowAffine);
    const LiveCounts after = LiveCounts::Now();
    EXPECT_EQ(after[JTST_XFORMS], before[JTST_XFORMS] - 1) << "the old piece went first";
    // These are the three arrays of the old piece. The three allocated for the reload were
    // released again by the rollback and cancel out.
    EXPECT_EQ(after[JTST_HEAP_BLOCKS], before[JTST_HEAP_BLOCKS] - 3);
    EXPECT_EQ(after[JTST_REGIONS], before[JTST_REGIONS]);
    EXPECT_EQ(after[JTST_REPORTS], before[JTST_REPORTS]);
}

// Copying, cloning and assigning go through the same load: a failure there gives an empty
// model, the source stays whole, and an assigned target still takes the source's affine.
TEST_F(LifecycleFaultTest, FailedCopyCloneAndAssignmentGiveEmptyModels)
{
    auto source = NewModel(kThreePieces);
    source->SetupAppendedAffine(kWindowAffine.data());
    PrintCapture printed;
    {
        // The third transform copy is the last piece's, so the failure comes late, with the other
        // pieces already copied.
        jtst_FailCall(JTST_jxfr_XFormCopy, 3, JTST_FAULT_NULL);
        PiecewiseXForm copy(*source);
        EXPECT_TRUE(IsEmptyModel(copy));
        EXPECT_EQ(AppendedAffineOf(copy), kIdentity);
    }
    {
        // The fourth region copy is the destination of the last piece with regions.
        jtst_FailCall(JTST_jmos_RegionCopy, 4, JTST_FAULT_REPORT);
        std::unique_ptr<PiecewiseXForm> clone(source->Clone());
        ASSERT_NE(clone, nullptr) << "the object itself was made";
        EXPECT_TRUE(IsEmptyModel(*clone));
    }
    {
        auto target = NewModel({{kScale, {}, {}}});
        // The first array has been allocated when the second one fails. The target's old piece is
        // gone by then, and it isn't brought back.
        jtst_FailCall(JTST_jmsc_HeapCalloc, 2, JTST_FAULT_NULL);
        *target = *source;
        EXPECT_TRUE(IsEmptyModel(*target));
        EXPECT_EQ(AppendedAffineOf(*target), kWindowAffine);
    }
    EXPECT_EQ(jtst_PendingFaults(), 0);
    // One line for the bare null, two for the region copy that had a cause, one for the heap
    // failure: 1 + 2 + 1 = 4.
    EXPECT_EQ(printed.Lines().size(), 4u) << printed.Text();
    EXPECT_TRUE(HoldsPieces(*source, kThreePieces));
    EXPECT_EQ(AppendedAffineOf(*source), kWindowAffine);
}

// The rollback's own calls may fail too: a report that cannot be made, a release that reports.
TEST_F(LifecycleFaultTest, RollbackSurvivesFailuresOfItsOwn)
{
    PieceSet set = MakePieces(kThreePieces);
    const LiveCounts before = LiveCounts::Now();
    {
        jtst_FailCall(JTST_jmos_RegionCopy, 2, JTST_FAULT_BOTH);
        // With no report of its own to print, the load stays silent, even about the cause the host
        // gave. The live counts below show that this cause is still released.
        jtst_FailCall(JTST_jerr_CreateErrorReport, 1, JTST_FAULT_NULL);
        PrintCapture printed;
        PiecewiseXForm model(set.Count(), set.XForms(), set.Sources(), set.Destinations());
        EXPECT_EQ(jtst_PendingFaults(), 0);
        EXPECT_TRUE(IsEmptyModel(model));
        EXPECT_TRUE(printed.Lines().empty()) << "no report to print: " << printed.Text();
        EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
    }
    {
        // In this mode the third copy returns its object, so all three transform slots are filled
        // when the rollback begins.
        jtst_FailCall(JTST_jxfr_XFormCopy, 3, JTST_FAULT_REPORT);
        jtst_FailCall(JTST_jxfr_XFormFree, 1, JTST_FAULT_REPORT);
        // The second release reports as well. The count of 3 below proves that the loop doesn't
        // stop at a release that complains.
        jtst_FailCall(JTST_jxfr_XFormFree, 2, JTST_FAULT_BOTH);
        PrintCapture printed;
        CallLog log;
        PiecewiseXForm model(set.Count(), set.XForms(), set.Sources(), set.Destinations());
        log.Stop();
        EXPECT_EQ(jtst_PendingFaults(), 0);
        EXPECT_EQ(log.Count(JTST_jxfr_XFormFree), 3) << "every copied transform is released";
        EXPECT_TRUE(IsEmptyModel(model));
        EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
    }
    EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
}

} // namespace
