// Reading a persisted model: recognising the object, its counts and lists, and what the model
// holds afterwards; the constructor from a persisted object.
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

// Persists a model through the writer, reads it back with ConvertFromMIFable or the constructor,
// and checks the report, the pieces and the appended affine that result. Most tests damage the
// input first: a foreign design name, altered list counts, or a host call planned to fail. The
// target usually starts out loaded with other pieces and a non-identity affine, so that replaced,
// emptied and untouched models can be told apart. A CallLog around the read shows which host calls
// it made, and live counts show what it left behind. Altered counts are put back before the
// persisted pair is used again.
class Reader : public HostFixture {};

// Differs from the identity in every diagonal and offset term, so a check can tell a reset affine
// from a kept one. A successful read sets the identity; a refused, failed or empty read keeps this
// value.
constexpr Affine kAppended{0.5, 0.0, 100.0, 0.0, -0.5, 200.0};

// Covers the region cases by index: piece 0 has no regions, piece 1 a rectangle pair of four
// vertices each, piece 2 a pair of five-vertex polygons. Tests rely on these positions, for
// instance when they edit the vertex counts of piece 1 and expect the regions of piece 2 to be
// unaffected.
const std::vector<PieceSpec> kThreePieces = {
    {{1.0, 0.0, 0.5, 0.0, 1.0, -0.5}, {}, {}},
    {{2.0, 0.0, 0.0, 0.0, 2.0, 0.0}, Rectangle(0, 0, 4, 4), Rectangle(0, 0, 8, 8)},
    {{1.0, 0.5, 10.0, -0.5, 1.0, 20.0}, {5, 5, 9, 5, 9, 9, 7, 11, 5, 9}, {15, 20, 19, 18, 23, 22, 22, 27, 15, 25}},
};

// Two pieces against the three persisted ones, so PieceCount alone tells the outcome: 3 after a
// read, 0 after a refusal, 2 if the model was left alone.
const std::vector<PieceSpec> kOtherPieces = {
    {{3.0, 0.0, 1.0, 0.0, 3.0, 1.0}, {}, {}},
    {{1.0, 0.0, -7.0, 0.0, 1.0, 7.0}, Rectangle(-10, -10, -5, -5), Rectangle(-17, -3, -12, 2)},
};

// A design handle of the given name that is nothing else: no host design lies behind it.
JMIF_DESIGN NamedDesign(const Jtxt_Char* name)
{
    // The handle holds the pointer it is given, so the name has to outlive it; the tests pass
    // string literals or null.
    return JMIF_DESIGN{name, nullptr};
}

// A loaded model, different from the one persisted, with a non-identity affine.
std::unique_ptr<PiecewiseXForm> LoadedTarget()
{
    std::unique_ptr<PiecewiseXForm> target = NewModel(kOtherPieces);
    target->SetupAppendedAffine(kAppended.data());
    return target;
}

TEST_F(Reader, ObjectWrittenByTheWriterReadsBackWithTheIdentityAffine)
{
    PiecewiseXForm original = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(original, pair);
    // A target that already holds pieces shows that reading replaces the old content rather than
    // adding to it: the count must become 3, not 5.
    std::unique_ptr<PiecewiseXForm> target = LoadedTarget();
    OwnedReport report;
    target->ConvertFromMIFable(pair.Object(), pair.Design(), report.Location());
    EXPECT_FALSE(report) << DescribeChain(report.Get());
    EXPECT_EQ(target->PieceCount(), 3);
    EXPECT_EQ(target->IsSameAs(original), 1);
    // The target held kAppended before the call, so the identity here proves that a successful
    // read resets the affine.
    EXPECT_EQ(AppendedAffineOf(*target), kIdentity);
    // Piece 0 was written without regions, and its empty vertex lists must come back as null
    // regions, not as regions without vertices.
    EXPECT_EQ(target->PieceSourceRegion(0), nullptr);
    EXPECT_EQ(target->PieceDestinationRegion(0), nullptr);
    EXPECT_EQ(VerticesOf(target->PieceDestinationRegion(2)), kThreePieces[2].destination);
}

TEST_F(Reader, NullDesignFailsAndLeavesTheModelAsItWas)
{
    PiecewiseXForm original = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(original, pair);
    for (bool errGiven : {true, false}) {
        SCOPED_TRACE(errGiven ? "with err" : "without err");
        std::unique_ptr<PiecewiseXForm> target = LoadedTarget();
        // The copy is taken before the call, as it is the reference for the check that no piece
        // changed.
        PiecewiseXForm before = *target;
        // Counted before the call, so that a report made but not released when the caller gives no
        // err location shows up as a difference.
        const int64_t reports = jtst_Live(JTST_REPORTS);
        OwnedReport report;
        target->ConvertFromMIFable(pair.Object(), nullptr, errGiven ? report.Location() : nullptr);
        if (errGiven) {
            // The expected line number is taken from the report itself, so this entry checks the
            // function, the severity 2 and the message but not the line.
            EXPECT_EQ(ReportChain(report.Get()), (std::vector<ReportEntry>{{"PiecewiseXForm::ConvertFromMIFable",
                                                                            ReportLine(report.Get()), 2, "Args!"}}));
            // The report counts as live while the test owns it, so it has to go before the live
            // count is compared.
            report.Reset();
        }
        EXPECT_EQ(jtst_Live(JTST_REPORTS), reports);
        // A null design is the one refusal here that keeps the pieces; a design with a wrong name
        // or layout empties the model.
        EXPECT_EQ(target->PieceCount(), 2);
        EXPECT_EQ(target->IsSameAs(before), 1);
        EXPECT_EQ(AppendedAffineOf(*target), kAppended);
    }
}

// Nothing to read empties the model without a report, and the design is not looked at.
TEST_F(Reader, NoObjectOrNoPiecesEmptiesTheModelWithoutAReport)
{
    struct Case {
        const char* label;
        bool objectGiven;
        int32_t count;
    } cases[] = {
        {"null object", false, 0}, {"count 0", true, 0}, {"count -1", true, -1}, {"count -70000", true, -70000}};
    // This name would be refused if it were compared, so a read without a report shows that the
    // empty case is decided first.
    JMIF_DESIGN design = NamedDesign(u"Anything at all");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // All other bytes stay zero. In the count 0 case the three lists are then 0, 5 and 0 long,
        // so comparing lengths before testing for an empty object would give a mismatch report.
        unsigned char bytes[48] = {};
        SetListCount(bytes, kXFormsAt, c.count);
        SetListCount(bytes, kSourcesAt, 5); // never read
        std::unique_ptr<PiecewiseXForm> target = LoadedTarget();
        OwnedReport report;
        CallLog log;
        target->ConvertFromMIFable(c.objectGiven ? bytes : nullptr, &design, report.Location());
        // Stopped right after the read, so that calls made by the checks below are not counted as
        // the reader's.
        log.Stop();
        EXPECT_FALSE(report) << DescribeChain(report.Get());
        EXPECT_EQ(target->PieceCount(), 0);
        EXPECT_EQ(target->PieceXForm(0), nullptr);
        // Emptying the model does not touch the affine, although the read ends without a report.
        EXPECT_EQ(AppendedAffineOf(*target), kAppended);
        EXPECT_EQ(log.Count(JTST_jtxt_Text_strcmp), 0);
        EXPECT_EQ(log.Count(JTST_jmif_DictionaryCreate), 0);
        EXPECT_EQ(log.Count(JTST_jerr_CreateErrorReport), 0);
    }
}

TEST_F(Reader, DesignOfAnotherNameOrWithoutALayoutIsRefused)
{
    PiecewiseXForm original = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(original, pair);
    // The names include a prefix of the right one and the right one with a trailing space, so the
    // whole text has to match. That trailing space also gives the double space in the expected
    // message, and the empty name gives one too. A null name is shown as (unnamed).
    struct Case {
        const Jtxt_Char* name;
        const char* message;
    } cases[] = {
        {u"Jxfr_XForm", "Can't create an Jxfr_XForm from a Jxfr_XForm object"},
        {u"Piecewise_Mode", "Can't create an Jxfr_XForm from a Piecewise_Mode object"},
        {u"Piecewise_Model ", "Can't create an Jxfr_XForm from a Piecewise_Model  object"},
        {u"", "Can't create an Jxfr_XForm from a  object"},
        {nullptr, "Can't create an Jxfr_XForm from a (unnamed) object"},
        // The right name on a handle without a host design: no layout to read the object by.
        {u"Piecewise_Model", "Piecewise_Model design has another layout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        JMIF_DESIGN design = NamedDesign(c.name);
        std::unique_ptr<PiecewiseXForm> target = LoadedTarget();
        OwnedReport report;
        CallLog log;
        target->ConvertFromMIFable(pair.Object(), &design, report.Location());
        log.Stop();
        EXPECT_EQ(ReportChain(report.Get()), (std::vector<ReportEntry>{{"PiecewiseXForm::ConvertFromMIFable",
                                                                        ReportLine(report.Get()), 2, c.message}}));
        // The old pieces are gone even though the object was refused.
        EXPECT_EQ(target->PieceCount(), 0);
        EXPECT_EQ(AppendedAffineOf(*target), kAppended);
        // The refusal comes before the dictionary is created, so there is nothing to release on
        // this path.
        EXPECT_EQ(log.Count(JTST_jmif_DictionaryCreate), 0);
    }
}

// A design of the model's layout whose name is a text of its own, as every design the host
// copies or loads has: recognised by its characters.
TEST_F(Reader, SeparateTextEqualToTheModelNameIsAccepted)
{
    PiecewiseXForm original = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(original, pair);
    JMIF_DESIGN* design = jmif_DesignCopy(pair.Design(), nullptr);
    ASSERT_NE(design, nullptr);
    // Makes sure that the two names are different pointers; otherwise the test would pass with a
    // reader that compares addresses.
    EXPECT_NE(design->name, pair.Design()->name);
    std::unique_ptr<PiecewiseXForm> target = LoadedTarget();
    OwnedReport report;
    CallLog log;
    target->ConvertFromMIFable(pair.Object(), design, report.Location());
    log.Stop();
    // The design goes before the model is examined, so the pieces checked below cannot depend on
    // it.
    jmif_DesignDestroy(design);
    EXPECT_FALSE(report) << DescribeChain(report.Get());
    EXPECT_EQ(log.Count(JTST_jtxt_Text_strcmp), 1);
    EXPECT_EQ(target->IsSameAs(original), 1);
}

TEST_F(Reader, ListsOfDifferentLengthsAreRefused)
{
    PiecewiseXForm original = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(original, pair);
    // The transform list keeps its 3 entries while the other two counts vary. In the last case the
    // sources and destinations agree with each other but not with the transforms, and the count of
    // 4 exceeds the elements written, so the refusal has to come before the elements are read.
    struct Case {
        const char* label;
        int32_t sources;
        int32_t destinations;
    } cases[] = {{"3, 3, 2", 3, 2}, {"3, 2, 3", 2, 3}, {"3, 4, 4", 4, 4}};
    std::vector<int32_t> lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetListCount(pair.Object(), kSourcesAt, c.sources);
        SetListCount(pair.Object(), kDestinationsAt, c.destinations);
        std::unique_ptr<PiecewiseXForm> target = LoadedTarget();
        OwnedReport report;
        CallLog log;
        target->ConvertFromMIFable(pair.Object(), pair.Design(), report.Location());
        log.Stop();
        // The true counts return before the checks, so the next case and the release of the pair
        // see the object as it was written.
        SetListCount(pair.Object(), kSourcesAt, 3);
        SetListCount(pair.Object(), kDestinationsAt, 3);
        EXPECT_EQ(ReportChain(report.Get()),
                  (std::vector<ReportEntry>{
                      {"PiecewiseXForm::ConvertFromMIFable", ReportLine(report.Get()), 2, "Count mismatch"}}));
        lines.push_back(ReportLine(report.Get()));
        EXPECT_EQ(target->PieceCount(), 0);
        EXPECT_EQ(AppendedAffineOf(*target), kAppended);
        EXPECT_EQ(log.Count(JTST_jmif_DictionaryCreate), 0);
    }
    // The source test and the destination test are two places.
    EXPECT_NE(lines[0], lines[1]);
    // With 4 and 4 both tests would fail; the line equals that of the 3, 2, 3 case, which shows
    // that the source count is tested first.
    EXPECT_EQ(lines[2], lines[1]);
}

// A piece is given both regions or neither: without source vertices its destination list is
// not read; source vertices without destination vertices refuse the whole object.
TEST_F(Reader, RegionsComeInPairs)
{
    PiecewiseXForm original = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(original, pair);
    // These point into the persisted object, so changing a count through them changes what the
    // reader sees for piece 1. The vertex list lies at offset 0 of each polygon element.
    unsigned char* source1 = ElementAt(ListAt(pair.Object(), kSourcesAt), 1, kPolygonElement);
    unsigned char* destination1 = ElementAt(ListAt(pair.Object(), kDestinationsAt), 1, kPolygonElement);

    {
        SCOPED_TRACE("empty source list, destination list with vertices");
        // Only the count is changed; the vertices stay in memory, and writing 4 back restores the
        // rectangle.
        SetListCount(source1, 0, 0);
        // Empty before, so that every region release in the log is the reader's.
        std::unique_ptr<PiecewiseXForm> target = std::make_unique<PiecewiseXForm>();
        target->SetupAppendedAffine(kAppended.data());
        OwnedReport report;
        CallLog log;
        target->ConvertFromMIFable(pair.Object(), pair.Design(), report.Location());
        log.Stop();
        SetListCount(source1, 0, 4);
        EXPECT_FALSE(report) << DescribeChain(report.Get());
        ASSERT_EQ(target->PieceCount(), 3);
        EXPECT_EQ(target->PieceSourceRegion(1), nullptr);
        EXPECT_EQ(target->PieceDestinationRegion(1), nullptr);
        EXPECT_EQ(VerticesOf(target->PieceSourceRegion(2)), kThreePieces[2].source);
        // Only piece 2's regions were made: piece 1's destination list is not read, and the model
        // holds the rebuilt regions themselves, so that none is released.
        EXPECT_EQ(log.Count(JTST_jmos_RegionFromVertices), 2);
        EXPECT_EQ(log.Count(JTST_jmos_RegionFree), 0);
        EXPECT_EQ(AppendedAffineOf(*target), kIdentity);
    }
    {
        SCOPED_TRACE("source list with vertices, empty destination list");
        SetListCount(destination1, 0, 0);
        std::unique_ptr<PiecewiseXForm> target = LoadedTarget();
        OwnedReport report;
        CallLog log;
        target->ConvertFromMIFable(pair.Object(), pair.Design(), report.Location());
        log.Stop();
        SetListCount(destination1, 0, 4);
        EXPECT_EQ(ReportChain(report.Get()),
                  (std::vector<ReportEntry>{{"PiecewiseXForm::ConvertFromMIFable", ReportLine(report.Get()), 2,
                                             "Piece has a source region without a destination region"}}));
        EXPECT_EQ(target->PieceCount(), 0);
        EXPECT_EQ(AppendedAffineOf(*target), kAppended);
        // The pairing is checked ahead of the dictionary, so a bad piece 1 is found before any
        // piece has been rebuilt.
        EXPECT_EQ(log.Count(JTST_jmif_DictionaryCreate), 0);
    }
}

// The transform service reads each element where it lies, through a design of the reader's own.
TEST_F(Reader, TransformServiceReadsEachElementInPlace)
{
    PiecewiseXForm original = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(original, pair);
    const Jmif_List xforms = ListAt(pair.Object(), kXFormsAt);
    PiecewiseXForm target;
    CallLog log;
    target.ConvertFromMIFable(pair.Object(), pair.Design(), nullptr);
    log.Stop();
    std::vector<const void*> objects;
    std::vector<const void*> designs;
    for (const Jtst_Call& call : log.Calls()) {
        if (call.op == JTST_jxfr_XFormConvertFromMIFable) {
            objects.push_back(call.object);
            designs.push_back(call.other);
        }
    }
    // The log keeps the order of the calls, so this fixes the sequence 0, 1, 2 as well as the
    // addresses. A reader that copied an element before handing it on would show another address.
    EXPECT_EQ(objects,
              (std::vector<const void*>{ElementAt(xforms, 0, kXFormElement), ElementAt(xforms, 1, kXFormElement),
                                        ElementAt(xforms, 2, kXFormElement)}));
    ASSERT_EQ(designs.size(), 3u);
    for (const void* design : designs) {
        EXPECT_NE(design, nullptr);
        EXPECT_NE(design, pair.Design());
    }
    // One element design serves all three transforms instead of one being made for each.
    EXPECT_EQ(designs[1], designs[0]);
    EXPECT_EQ(designs[2], designs[0]);
    EXPECT_EQ(target.IsSameAs(original), 1);
}

// The order of the reader's host calls for one piece with both regions.
TEST_F(Reader, HostCallsFollowTheReadingOrder)
{
    PiecewiseXForm original = MakeModel({{kIdentity, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 2, 2)}});
    PersistedPair pair;
    Write(original, pair);
    PiecewiseXForm target;
    // Taken after the original and the pair exist, so the differences below belong to the read
    // alone.
    const int64_t xformsBefore = jtst_Live(JTST_XFORMS);
    const int64_t regionsBefore = jtst_Live(JTST_REGIONS);
    const int64_t heapBlocksBefore = jtst_Live(JTST_HEAP_BLOCKS);
    CallLog log;
    target.ConvertFromMIFable(pair.Object(), pair.Design(), nullptr);
    log.Stop();
    // The rebuilt pieces become the model's own: no copy, and only the dictionary is released.
    EXPECT_EQ(log.Names(), "jtxt_Text_strcmp jmif_DictionaryCreate jmif_DesignCreate jmif_DesignCreate "
                           "jmif_DesignCreate jmsc_HeapCalloc jmsc_HeapCalloc jmsc_HeapCalloc"
                           " jxfr_XFormConvertFromMIFable jmos_RegionFromVertices jmos_RegionFromVertices"
                           " jmif_DictionaryDestroy");
    std::vector<int64_t> pointCounts;
    for (const Jtst_Call& call : log.Calls()) {
        if (call.op == JTST_jmos_RegionFromVertices) {
            pointCounts.push_back(call.arg1);
        }
    }
    // One entry for each region, source and destination, with the four corners of its rectangle.
    EXPECT_EQ(pointCounts, (std::vector<int64_t>{4, 4}));
    EXPECT_EQ(target.IsSameAs(original), 1);
    // One transform and two regions live for the piece, and nothing else left by the read.
    EXPECT_EQ(jtst_Live(JTST_XFORMS) - xformsBefore, 1);
    EXPECT_EQ(jtst_Live(JTST_REGIONS) - regionsBefore, 2);
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS) - heapBlocksBefore, 3); // the model's three arrays
}

// Failing while making piece 2's destination region releases everything made for pieces 0 to 2.
TEST_F(Reader, FailureAtTheLastRegionReleasesEveryRebuiltPiece)
{
    // Each piece has both regions, so piece p accounts for region calls 2p + 1 and 2p + 2. The
    // sixth call is therefore the destination of piece 2, with three transforms and five regions
    // already made, which are the release counts expected below.
    const std::vector<PieceSpec> pieces = {
        {kIdentity, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 2, 2)},
        {kIdentity, Rectangle(1, 1, 2, 2), Rectangle(2, 2, 4, 4)},
        {kIdentity, Rectangle(2, 2, 3, 3), Rectangle(4, 4, 6, 6)},
    };
    PiecewiseXForm original = MakeModel(pieces);
    PersistedPair pair;
    Write(original, pair);
    // Empty before, so that every release in the log is the reader's.
    std::unique_ptr<PiecewiseXForm> target = std::make_unique<PiecewiseXForm>();
    target->SetupAppendedAffine(kAppended.data());
    OwnedReport report;
    jtst_FailCall(JTST_jmos_RegionFromVertices, 6, JTST_FAULT_BOTH);
    CallLog log;
    target->ConvertFromMIFable(pair.Object(), pair.Design(), report.Location());
    log.Stop();
    EXPECT_EQ(ChainMessages(report.Get()),
              (std::vector<std::string>{"jmos_RegionFromVertices failed", "injected fault"}));
    EXPECT_EQ(target->PieceCount(), 0);
    EXPECT_EQ(AppendedAffineOf(*target), kAppended);
    EXPECT_EQ(log.Count(JTST_jxfr_XFormFree), 3);
    EXPECT_EQ(log.Count(JTST_jmos_RegionFree), 5);
    EXPECT_EQ(log.Count(JTST_jmif_DictionaryDestroy), 1);
    // Everything the test itself holds is given up first, since the baseline check would otherwise
    // count the report, the models and the persisted pair as left over.
    report.Reset();
    target.reset();
    original = PiecewiseXForm();
    pair.Release();
    EXPECT_TRUE(AtBaseline());
}

// The constructor shows a failed read once, releases the report, and yields an empty model with
// the identity affine.
TEST_F(Reader, ConstructorPrintsAFailureOnceAndReleasesIt)
{
    PiecewiseXForm original = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(original, pair);
    JMIF_DESIGN wrong = NamedDesign(u"Jxfr_XForm");
    struct Case {
        const char* label;
        JMIF_DESIGN* design;
        Jtst_Operation fault;
        std::vector<std::string> printed; // messages, newest first
    } cases[] = {
        {"design of another name", &wrong, JTST_OP_NONE, {"Can't create an Jxfr_XForm from a Jxfr_XForm object"}},
        {"failing dictionary",
         pair.Design(),
         JTST_jmif_DictionaryCreate,
         {"jmif_DictionaryCreate failed", "injected fault"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int64_t reports = jtst_Live(JTST_REPORTS);
        // JTST_OP_NONE marks the case that fails through its design and needs no planned fault.
        if (c.fault != JTST_OP_NONE) {
            jtst_FailCall(c.fault, 1, JTST_FAULT_BOTH);
        }
        // Set up before the model, because the constructor has no err parameter and prints while
        // it runs.
        PrintCapture capture;
        CallLog log;
        PiecewiseXForm model(pair.Object(), c.design);
        log.Stop();
        const std::vector<ReportEntry> printed = PrintedChain(capture.Lines());
        // Stops the test on a wrong length, as the checks below index both lists in step.
        ASSERT_EQ(printed.size(), c.printed.size()) << capture.Text();
        EXPECT_EQ(printed[0].function, "PiecewiseXForm::ConvertFromMIFable");
        EXPECT_EQ(printed[0].severity, 2);
        for (std::size_t i = 0; i < printed.size(); ++i) {
            EXPECT_EQ(printed[i].message, c.printed[i]);
        }
        EXPECT_EQ(log.Count(JTST_jerr_PrintErrorReport), 1);
        EXPECT_EQ(log.Count(JTST_jerr_DeleteErrorReportEx), 1);
        EXPECT_EQ(jtst_Live(JTST_REPORTS), reports);
        EXPECT_EQ(model.PieceCount(), 0);
        // A new model has no earlier affine to keep, so unlike a failed read into a loaded model
        // this one ends with the identity.
        EXPECT_EQ(AppendedAffineOf(model), kIdentity);
        EXPECT_EQ(model.IsUsable(), 0);
    }
}

TEST_F(Reader, ConstructorWithoutAFailurePrintsNothing)
{
    PiecewiseXForm original = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(original, pair);
    PrintCapture capture;
    PiecewiseXForm loaded(pair.Object(), pair.Design());
    // A null object counts as nothing to read rather than as a failure, so this model comes out
    // empty and nothing is printed for it.
    PiecewiseXForm empty(nullptr, pair.Design());
    EXPECT_TRUE(capture.Lines().empty()) << capture.Text();
    EXPECT_EQ(loaded.IsSameAs(original), 1);
    EXPECT_EQ(AppendedAffineOf(loaded), kIdentity);
    EXPECT_EQ(empty.PieceCount(), 0);
    EXPECT_EQ(AppendedAffineOf(empty), kIdentity);
}

} // namespace
} // namespace pwtest
