// The reader under failing host calls: each call of each operation fails in turn.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PersistSupport.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"

namespace pwtest {
namespace {

// Replays the read of a persisted model with one chosen host call failing and checks what the
// target holds afterwards. A clean read first counts the calls of each operation. Each row of the
// table is then replayed with the fault on call 1, 2, 3 and so on, until the fault no longer
// triggers, which must happen exactly one past the counted total. The second test uses the same
// replay to compare the lines named by the reports of different failing calls.
class ReaderFaults : public HostFixture {};

// Differs from kIdentity on purpose: a failed read must leave this affine in place and a
// successful one must end with the identity, so the affine alone tells the two apart.
constexpr Affine kAppended{0.5, 0.0, 100.0, 0.0, -0.5, 200.0};

// Every piece has both regions, so that both region cases happen for every piece.
const std::vector<PieceSpec> kPieces = {
    {{1.0, 0.0, 0.5, 0.0, 1.0, -0.5}, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 2, 2)},
    {{2.0, 0.0, 0.0, 0.0, 2.0, 0.0}, Rectangle(1, 1, 2, 2), Rectangle(2, 2, 4, 4)},
    {{1.0, 0.5, 10.0, -0.5, 1.0, 20.0}, {5, 5, 9, 5, 9, 9, 7, 11, 5, 9}, {15, 20, 19, 18, 23, 22, 22, 27, 15, 25}},
};
// The target's own piece has regions, so that its release is part of every read.
const std::vector<PieceSpec> kOtherPieces = {
    {{3.0, 0.0, 1.0, 0.0, 3.0, 1.0}, Rectangle(0, 0, 3, 3), Rectangle(1, 1, 10, 10)}};

// The two effects demand opposite end states: kFails leaves no pieces and keeps the appended
// affine, kHarmless gives a model equal to the original with the identity affine.
enum class Effect {
    kFails,    // the read fails with the row's message
    kHarmless, // a release whose report the reader drops: the read succeeds
};

struct FaultRow {
    Jtst_Operation op;
    // Read for kFails alone, which is why the two release rows leave it empty.
    const char* message;
    // Effect of a fault that leaves a report, and of one that only makes the call return nothing.
    Effect reported;
    Effect silent;
};

// The model takes the rebuilt pieces over, so that no copy is made and no copy can fail.
const FaultRow kRows[] = {
    {JTST_jmif_DictionaryCreate, "jmif_DictionaryCreate failed", Effect::kFails, Effect::kFails},
    {JTST_jmif_DesignCreate, "jmif_DesignCreate failed", Effect::kFails, Effect::kFails},
    {JTST_jmsc_HeapCalloc, "No memory", Effect::kFails, Effect::kFails},
    {JTST_jxfr_XFormConvertFromMIFable, "jxfr_XFormConvertFromMIFable failed", Effect::kFails, Effect::kFails},
    {JTST_jmos_RegionFromVertices, "jmos_RegionFromVertices failed", Effect::kFails, Effect::kFails},
    {JTST_jxfr_XFormFree, "", Effect::kHarmless, Effect::kHarmless},
    {JTST_jmos_RegionFree, "", Effect::kHarmless, Effect::kHarmless},
};

// What can still be examined once ReadFaulted has returned, since the target and the report are
// destroyed there.
struct Outcome {
    bool triggered = false;
    std::vector<ReportEntry> chain;
    int32_t pieces = -1;
    bool sameAsOriginal = false;
    Affine affine{};
};

Outcome ReadFaulted(const PersistedPair& pair, const PiecewiseXForm& original, Jtst_Operation op, int32_t nth,
                    Jtst_FaultMode mode, bool errGiven)
{
    Outcome outcome;
    std::unique_ptr<PiecewiseXForm> target = NewModel(kOtherPieces);
    target->SetupAppendedAffine(kAppended.data());
    OwnedReport report;
    // Armed after the target is loaded and has its affine, so that nth counts calls of the read
    // and not calls made while building the target.
    jtst_FailCall(op, nth, mode);
    target->ConvertFromMIFable(pair.Object(), pair.Design(), errGiven ? report.Location() : nullptr);
    // A fault still pending means the read made fewer than nth calls of op. This has to be asked
    // before the faults are cleared, and clearing comes before the queries below so that a
    // leftover fault cannot strike there.
    outcome.triggered = jtst_PendingFaults() == 0;
    jtst_ClearFaults();
    outcome.chain = ReportChain(report.Get());
    outcome.pieces = target->PieceCount();
    outcome.sameAsOriginal = target->IsSameAs(original) == 1;
    outcome.affine = AppendedAffineOf(*target);
    return outcome;
}

// Counts the host calls of one undisturbed read. An operation that was not called has no entry, so
// a caller must test for the key before using at().
std::map<Jtst_Operation, int> CallsOfCleanRead(const PersistedPair& pair)
{
    // The same loaded target as every faulted read, since its release is part of the read.
    std::unique_ptr<PiecewiseXForm> target = NewModel(kOtherPieces);
    CallLog log;
    target->ConvertFromMIFable(pair.Object(), pair.Design(), nullptr);
    // Stopped while the target is still alive, so that the calls of its destruction are not
    // counted as part of the read.
    log.Stop();
    std::map<Jtst_Operation, int> counts;
    for (Jtst_Operation op : log.Operations()) {
        ++counts[op];
    }
    return counts;
}

TEST_F(ReaderFaults, EachFailingCallReportsAndLeavesNothing)
{
    PiecewiseXForm original = MakeModel(kPieces);
    PersistedPair pair;
    Write(original, pair);
    ASSERT_NE(pair.Object(), nullptr);
    const std::map<Jtst_Operation, int> calls = CallsOfCleanRead(pair);
    // Taken once the original and the persisted pair exist. Each replay destroys its own target
    // and report before returning, so the counts must come back to these after every replay,
    // failed or not.
    const LiveCounts before = LiveCounts::Now();
    for (const FaultRow& row : kRows) {
        const std::string name = jtst_OperationName(row.op);
        const int total = calls.count(row.op) != 0 ? calls.at(row.op) : 0;
        // An operation that the clean read does not call would leave its row testing nothing, so
        // at least one call is required.
        ASSERT_GT(total, 0) << name;
        for (Jtst_FaultMode mode : {JTST_FAULT_REPORT, JTST_FAULT_NULL, JTST_FAULT_BOTH}) {
            // Operations without an error argument fail only one way.
            const bool noErrorArgument = row.op == JTST_jmsc_HeapCalloc || row.op == JTST_jmos_RegionFree;
            if (noErrorArgument && mode != JTST_FAULT_NULL) {
                continue;
            }
            const bool reported = mode != JTST_FAULT_NULL && !noErrorArgument;
            for (bool errGiven : {true, false}) {
                // The loop has no bound of its own and ends in the branch for an untriggered
                // fault. With a total of 6, calls 1 to 6 must trigger and nth 7 must not.
                for (int32_t nth = 1;; ++nth) {
                    SCOPED_TRACE(name + " call " + std::to_string(nth) + " mode " + std::to_string(mode) +
                                 (errGiven ? " with err" : " without err"));
                    const Outcome outcome = ReadFaulted(pair, original, row.op, nth, mode, errGiven);
                    EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
                    if (!outcome.triggered) {
                        EXPECT_EQ(nth, total + 1);
                        EXPECT_TRUE(outcome.chain.empty());
                        EXPECT_TRUE(outcome.sameAsOriginal);
                        EXPECT_EQ(outcome.affine, kIdentity);
                        break;
                    }
                    // Also ends the test if faults keep triggering past the counted calls, where
                    // the loop would otherwise run on.
                    ASSERT_LE(nth, total) << "the fault plan never ran out";
                    const Effect effect = reported ? row.reported : row.silent;
                    switch (effect) {
                    case Effect::kFails:
                        // The target held one piece before the read, so 0 shows that a failure
                        // drops the old content too, while the affine set beforehand stays.
                        EXPECT_EQ(outcome.pieces, 0);
                        EXPECT_EQ(outcome.affine, kAppended);
                        if (errGiven) {
                            ExpectFailureChain(outcome.chain, "PiecewiseXForm::ConvertFromMIFable", row.message,
                                               reported, name);
                        } else {
                            EXPECT_TRUE(outcome.chain.empty());
                        }
                        break;
                    case Effect::kHarmless:
                        // Holds even when the release leaves a report and the caller passed an
                        // error location: the report must not get through.
                        EXPECT_TRUE(outcome.chain.empty());
                        EXPECT_TRUE(outcome.sameAsOriginal);
                        EXPECT_EQ(outcome.affine, kIdentity);
                        break;
                    }
                }
            }
        }
    }
}

// Gives the line in the first entry of the report chain when call nth of op fails, or -1 when the
// chain is empty. An nth beyond the calls of the read fails the check on triggered.
int32_t LineOfFailure(const PersistedPair& pair, const PiecewiseXForm& original, Jtst_Operation op, int32_t nth)
{
    const Outcome outcome = ReadFaulted(pair, original, op, nth, JTST_FAULT_BOTH, true);
    EXPECT_TRUE(outcome.triggered);
    return outcome.chain.empty() ? -1 : outcome.chain[0].line;
}

TEST_F(ReaderFaults, EveryFailingPlaceHasItsOwnReportingLine)
{
    PiecewiseXForm original = MakeModel(kPieces);
    PersistedPair pair;
    Write(original, pair);
    for (Jtst_Operation op : {JTST_jmif_DesignCreate, JTST_jmsc_HeapCalloc}) {
        SCOPED_TRACE(jtst_OperationName(op));
        std::set<int32_t> lines;
        for (int32_t nth = 1; nth <= 3; ++nth) {
            lines.insert(LineOfFailure(pair, original, op, nth));
        }
        // The set drops duplicates, so three entries mean three different lines. A single -1 would
        // count as one of them, hence the check that follows.
        EXPECT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines.count(-1), 0u);
    }
    // Region calls: source then destination for each of the three pieces.
    for (Jtst_Operation op : {JTST_jmos_RegionFromVertices}) {
        SCOPED_TRACE(jtst_OperationName(op));
        // A vector keeps the order of the calls, which matters here because repeated lines are
        // expected.
        std::vector<int32_t> lines;
        for (int32_t nth = 1; nth <= 6; ++nth) {
            lines.push_back(LineOfFailure(pair, original, op, nth));
        }
        EXPECT_NE(lines[0], lines[1]);
        EXPECT_NE(lines[0], -1);
        EXPECT_NE(lines[1], -1);
        // Even indexes are source regions and odd ones destinations: nth 3 lands in lines[2], the
        // source of the second piece, and must report from the same line as the source of the
        // first.
        EXPECT_EQ(lines[2], lines[0]);
        EXPECT_EQ(lines[4], lines[0]);
        EXPECT_EQ(lines[3], lines[1]);
        EXPECT_EQ(lines[5], lines[1]);
    }
}

} // namespace
} // namespace pwtest
