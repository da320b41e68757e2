// The writer under failing host calls: each call of each operation fails in turn.
#include <map>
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

class WriterFaults : public HostFixture {};

constexpr Affine kAppended{0.5, 0.0, 100.0, 0.0, -0.5, 200.0};

struct FaultRow {
    Jtst_Operation op;
    const char* message;
    // A call that does nothing without a report is still a failure of the writer: it either
    // makes nothing (and the writer cannot go on) or, for these, is a release or copy whose
    // silence the writer cannot see.
    bool silentNullSucceeds;
};

const FaultRow kRows[] = {
    {JTST_jmif_DictionaryCreate, "jmif_DictionaryCreate failed", false},
    {JTST_jmif_DesignCreate, "jmif_DesignCreate failed", false},
    {JTST_jmif_ObjectAllocate, "jmif_ObjectAllocate failed", false},
    {JTST_jmsc_HeapCalloc, "No memory", false},
    {JTST_jxfr_XFormConvertToMIFable, "jxfr_XFormConvertToMIFable failed", false},
    {JTST_jmif_MIFObjectCopyContents, "jmif_MIFObjectCopyContents failed", true},
    {JTST_jmif_ObjectFree, "jmif_ObjectFree failed", true},
    {JTST_jmos_PolygonToCoordinateBlock, "jmos_PolygonToCoordinateBlock failed", false},
    {JTST_jfga_CoordBlockDelete, "jfga_CoordBlockDelete failed", true},
    {JTST_jmif_DesignCopy, "jmif_DesignCopy failed", false},
    {JTST_jmif_ObjectCopy, "jmif_ObjectCopy failed", false},
};

// Three pieces: the default piece without regions, a plain piece, and a chain with titles, so
// that every kind of call happens more than once.
struct Fixture {
    XFormPtr first = MakeAffine({1.0, 0.0, 0.5, 0.0, 1.0, -0.5});
    XFormPtr second = MakeAffine({2.0, 0.0, 0.0, 0.0, 2.0, 0.0});
    XFormPtr third = MakeChain(3, {u"first title", u"second title"});
    RegionPtr source1 = MakeRectangle(0, 0, 4, 4);
    RegionPtr destination1 = MakeRectangle(0, 0, 8, 8);
    RegionPtr source2 = MakeRegion({5, 5, 9, 5, 9, 9, 7, 11, 5, 9});
    RegionPtr destination2 = MakeRegion({15, 20, 19, 18, 23, 22, 22, 27, 15, 25});
    PiecewiseXForm model = ModelOver({first.get(), second.get(), third.get()}, {nullptr, source1.get(), source2.get()},
                                     {nullptr, destination1.get(), destination2.get()});
    PiecewiseXForm copy = model;
    Fixture() { model.SetupAppendedAffine(kAppended.data()); }
};

struct Outcome {
    bool triggered = false;
    std::vector<ReportEntry> chain;
    bool objectNull = false;
    bool designNull = false;
};

Outcome WriteFaulted(const PiecewiseXForm& model, Jtst_Operation op, int32_t nth, Jtst_FaultMode mode, bool errGiven)
{
    Outcome outcome;
    PersistedPair pair;
    OwnedReport report;
    jtst_FailCall(op, nth, mode);
    model.ConvertToMIFable(pair.ObjectOut(), pair.DesignOut(), errGiven ? report.Location() : nullptr);
    outcome.triggered = jtst_PendingFaults() == 0;
    jtst_ClearFaults();
    outcome.chain = ReportChain(report.Get());
    outcome.objectNull = pair.Object() == nullptr;
    outcome.designNull = pair.Design() == nullptr;
    return outcome;
}

// How many calls of each operation a clean write of the model makes.
std::map<Jtst_Operation, int> CallsOfCleanWrite(const PiecewiseXForm& model)
{
    PersistedPair pair;
    CallLog log;
    model.ConvertToMIFable(pair.ObjectOut(), pair.DesignOut(), nullptr);
    log.Stop();
    std::map<Jtst_Operation, int> counts;
    for (Jtst_Operation op : log.Operations()) {
        ++counts[op];
    }
    return counts;
}

TEST_F(WriterFaults, EachFailingCallReportsAndLeavesNothing)
{
    Fixture f;
    const std::map<Jtst_Operation, int> calls = CallsOfCleanWrite(f.model);
    const LiveCounts before = LiveCounts::Now();
    for (const FaultRow& row : kRows) {
        const std::string name = jtst_OperationName(row.op);
        for (Jtst_FaultMode mode : {JTST_FAULT_REPORT, JTST_FAULT_NULL, JTST_FAULT_BOTH}) {
            // The heap has no error argument: every mode is a null block.
            if (row.op == JTST_jmsc_HeapCalloc && mode != JTST_FAULT_NULL) {
                continue;
            }
            const bool reported = mode != JTST_FAULT_NULL && row.op != JTST_jmsc_HeapCalloc;
            const int total = calls.count(row.op) != 0 ? calls.at(row.op) : 0;
            ASSERT_GT(total, 0) << name;
            for (bool errGiven : {true, false}) {
                for (int32_t nth = 1;; ++nth) {
                    SCOPED_TRACE(name + " call " + std::to_string(nth) + " mode " + std::to_string(mode) +
                                 (errGiven ? " with err" : " without err"));
                    const Outcome outcome = WriteFaulted(f.model, row.op, nth, mode, errGiven);
                    // The writer's own release of its working object is its last call of that
                    // operation, after everything has been written.
                    const bool cleanupCall = row.op == JTST_jmif_ObjectFree && nth == total;
                    const bool fails = outcome.triggered && !cleanupCall && (reported || !row.silentNullSucceeds);
                    if (!outcome.triggered) {
                        EXPECT_EQ(nth, total + 1);
                        EXPECT_TRUE(outcome.chain.empty());
                        EXPECT_FALSE(outcome.objectNull);
                        EXPECT_FALSE(outcome.designNull);
                        break;
                    }
                    if (fails) {
                        EXPECT_TRUE(outcome.objectNull);
                        EXPECT_TRUE(outcome.designNull);
                        if (errGiven) {
                            ExpectFailureChain(outcome.chain, "PiecewiseXForm::ConvertToMIFable", row.message, reported,
                                               name);
                        }
                    } else {
                        EXPECT_TRUE(outcome.chain.empty());
                        EXPECT_FALSE(outcome.objectNull);
                        EXPECT_FALSE(outcome.designNull);
                    }
                    EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
                    ASSERT_LE(nth, total) << "the fault plan never ran out";
                }
            }
        }
    }
    // Writing never changes the model.
    EXPECT_EQ(f.model.IsSameAs(f.copy), 1);
    EXPECT_EQ(AppendedAffineOf(f.model), kAppended);
}

// The source line of the report that failing call nth of op gives.
int32_t LineOfFailure(const PiecewiseXForm& model, Jtst_Operation op, int32_t nth)
{
    const Outcome outcome = WriteFaulted(model, op, nth, JTST_FAULT_BOTH, true);
    EXPECT_TRUE(outcome.triggered);
    return outcome.chain.empty() ? -1 : outcome.chain[0].line;
}

TEST_F(WriterFaults, EveryFailingPlaceHasItsOwnReportingLine)
{
    Fixture f;
    std::vector<int32_t> designs;
    for (int32_t nth = 1; nth <= 6; ++nth) {
        designs.push_back(LineOfFailure(f.model, JTST_jmif_DesignCreate, nth));
    }
    EXPECT_EQ(std::set<int32_t>(designs.begin(), designs.end()).size(), 6u);

    // Heap calls: three lists, then per piece a title array, an embedded-object array and, for
    // pieces 1 and 2, a source and a destination vertex array.
    std::vector<int32_t> heap = {0};
    for (int32_t nth = 1; nth <= 13; ++nth) {
        heap.push_back(LineOfFailure(f.model, JTST_jmsc_HeapCalloc, nth));
    }
    const std::set<int32_t> places = {heap[1], heap[2], heap[3], heap[4], heap[5], heap[8], heap[9]};
    EXPECT_EQ(places.size(), 7u);
    EXPECT_EQ(heap[6], heap[4]);
    EXPECT_EQ(heap[7], heap[5]);
    EXPECT_EQ(heap[10], heap[4]);
    EXPECT_EQ(heap[11], heap[5]);
    EXPECT_EQ(heap[12], heap[8]);
    EXPECT_EQ(heap[13], heap[9]);

    // Source and destination outlines of pieces 1 and 2.
    for (Jtst_Operation op : {JTST_jmos_PolygonToCoordinateBlock, JTST_jfga_CoordBlockDelete}) {
        SCOPED_TRACE(jtst_OperationName(op));
        const int32_t source1 = LineOfFailure(f.model, op, 1);
        const int32_t destination1 = LineOfFailure(f.model, op, 2);
        EXPECT_NE(source1, destination1);
        EXPECT_EQ(LineOfFailure(f.model, op, 3), source1);
        EXPECT_EQ(LineOfFailure(f.model, op, 4), destination1);
    }
}

// The failed copy of the object: the design copy is released again and so is the object copy,
// whose design went with it; the report chains the common service's report.
TEST_F(WriterFaults, FailedObjectCopyLeavesBothOutputsNull)
{
    Fixture f;
    unsigned char* object = reinterpret_cast<unsigned char*>(0x20);
    JMIF_DESIGN* design = reinterpret_cast<JMIF_DESIGN*>(0x10);
    OwnedReport report;
    jtst_FailCall(JTST_jmif_ObjectCopy, 1, JTST_FAULT_REPORT);
    CallLog log;
    f.model.ConvertToMIFable(&object, &design, report.Location());
    log.Stop();
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(design, nullptr);
    EXPECT_EQ(ChainMessages(report.Get()), (std::vector<std::string>{"jmif_ObjectCopy failed", "injected fault"}));
    EXPECT_EQ(ChainFunctions(report.Get()),
              (std::vector<std::string>{"PiecewiseXForm::ConvertToMIFable", "jmif_ObjectCopy"}));
    // After the copy: the design copy destroyed, the object copy and the working object freed,
    // then the dictionary.
    const std::string names = log.Names();
    EXPECT_NE(names.find("jmif_ObjectCopy jerr_CreateErrorReport jmif_DesignDestroy jmif_ObjectFree jmif_ObjectFree "
                         "jmif_DictionaryDestroy"),
              std::string::npos)
        << names;
}

} // namespace
} // namespace pwtest
