// Writing a model as a persisted object: arguments, layout, designs and call order.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/jfga.h"
#include "hostkit/jmif.h"
#include "PersistSupport.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"

namespace pwtest {
namespace {

class Writer : public HostFixture {};

// Made-up non-null addresses that are compared but not dereferenced. They let a test tell an
// output that was left alone from one that was set to null.
JMIF_DESIGN* const kSentinelDesign = reinterpret_cast<JMIF_DESIGN*>(0x10);
unsigned char* const kSentinelObject = reinterpret_cast<unsigned char*>(0x20);

// Each row holds the six affine coefficients, then the source and destination outlines as flat x,
// y lists, so ten numbers make five vertices. The first piece has no regions, the second has
// rectangles and the third five-cornered outlines, which gives vertex counts of 0, 4 and 5.
const std::vector<PieceSpec> kThreePieces = {
    {{1.0, 0.0, 0.5, 0.0, 1.0, -0.5}, {}, {}},
    {{2.0, 0.0, 0.0, 0.0, 2.0, 0.0}, Rectangle(0, 0, 4, 4), Rectangle(0, 0, 8, 8)},
    {{1.0, 0.5, 10.0, -0.5, 1.0, 20.0}, {5, 5, 9, 5, 9, 9, 7, 11, 5, 9}, {15, 20, 19, 18, 23, 22, 22, 27, 15, 25}},
};

TEST_F(Writer, MissingOutputPointerFailsWithArgsAndWritesNothing)
{
    PiecewiseXForm model = MakeModel(kThreePieces);
    struct Case {
        const char* label;
        bool objectGiven;
        bool designGiven;
        bool errGiven;
    } cases[] = {
        {"no object pointer", false, true, true},
        {"no design pointer", true, false, true},
        {"neither", false, false, true},
        {"no object pointer, no err", false, true, false},
        {"no design pointer, no err", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        unsigned char* object = kSentinelObject;
        JMIF_DESIGN* design = kSentinelDesign;
        OwnedReport report;
        CallLog log;
        model.ConvertToMIFable(c.objectGiven ? &object : nullptr, c.designGiven ? &design : nullptr,
                               c.errGiven ? report.Location() : nullptr);
        log.Stop();
        // Even the pointer that was given keeps its sentinel: with one output missing, the writer
        // must not null the other, unlike the failures that come after the argument check.
        EXPECT_EQ(object, kSentinelObject);
        EXPECT_EQ(design, kSentinelDesign);
        // No dictionary was created, so the call is refused before any building starts.
        EXPECT_EQ(log.Count(JTST_jmif_DictionaryCreate), 0);
        if (c.errGiven) {
            // The chain must be exactly one entry, with no host report beneath it. Its line is
            // read from the report itself, so the comparison pins the function, severity 2 and the
            // message but not the source line.
            EXPECT_EQ(ReportChain(report.Get()), (std::vector<ReportEntry>{{"PiecewiseXForm::ConvertToMIFable",
                                                                            ReportLine(report.Get()), 2, "Args"}}));
        }
        // The report is itself counted as live, so it has to go before the comparison, or the
        // cases with an error location would be above the baseline.
        report.Reset();
        EXPECT_EQ(jtst_Live(JTST_REPORTS), Baseline()[JTST_REPORTS]);
        EXPECT_EQ(jtst_Live(JTST_OBJECTS), Baseline()[JTST_OBJECTS]);
    }
}

TEST_F(Writer, EmptyModelFailsAndLeavesBothOutputsNull)
{
    PiecewiseXForm model;
    unsigned char* object = kSentinelObject;
    JMIF_DESIGN* design = kSentinelDesign;
    OwnedReport report;
    CallLog log;
    model.ConvertToMIFable(&object, &design, report.Location());
    log.Stop();
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(design, nullptr);
    EXPECT_EQ(ChainMessages(report.Get()), std::vector<std::string>{"Empty geometric model"});
    EXPECT_EQ(ReportFunction(report.Get()), "PiecewiseXForm::ConvertToMIFable");
    EXPECT_EQ(ReportSeverity(report.Get()), 2);
    EXPECT_EQ(log.Count(JTST_jmif_DictionaryCreate), 0);
    // The destroy call is logged although no dictionary was created, so this counts calls and not
    // dictionaries.
    EXPECT_EQ(log.Count(JTST_jmif_DictionaryDestroy), 1); // every path ends with it
}

TEST_F(Writer, EveryListHoldsOneElementPerPieceInPieceOrder)
{
    PiecewiseXForm model = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(model, pair);
    ASSERT_NE(pair.Object(), nullptr);

    const Jmif_List xforms = ListAt(pair.Object(), kXFormsAt);
    const Jmif_List sources = ListAt(pair.Object(), kSourcesAt);
    const Jmif_List destinations = ListAt(pair.Object(), kDestinationsAt);
    // A piece without regions still takes an element in both region lists, so index i means the
    // same piece in all three lists.
    EXPECT_EQ(xforms.count, 3);
    EXPECT_EQ(sources.count, 3);
    EXPECT_EQ(destinations.count, 3);

    // Element i rebuilds piece i's transform through the design that the writer handed out.
    const JMIF_DESIGN* xformDesign = jmif_DesignItemDesign(pair.Design(), 0);
    // Item 0 of the model's design is the transform list, and its nested design describes one
    // element; the conversion back needs it to read the element.
    ASSERT_NE(xformDesign, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        OwnedReport report;
        XFormPtr rebuilt(
            jxfr_XFormConvertFromMIFable(ElementAt(xforms, i, kXFormElement), xformDesign, report.Location()));
        ASSERT_FALSE(report) << DescribeChain(report.Get());
        EXPECT_EQ(jxfr_XFormIsSame(rebuilt.get(), model.PieceXForm(i), report.Location()), 1);
        EXPECT_EQ(ListAt(ElementAt(sources, i, kPolygonElement), 0).count,
                  static_cast<int32_t>(kThreePieces[static_cast<std::size_t>(i)].source.size() / 2));
        EXPECT_EQ(ListAt(ElementAt(destinations, i, kPolygonElement), 0).count,
                  static_cast<int32_t>(kThreePieces[static_cast<std::size_t>(i)].destination.size() / 2));
    }
}

TEST_F(Writer, PieceWithoutRegionsHasTwoEmptyVertexLists)
{
    PiecewiseXForm model = MakeModel({{kIdentity, {}, {}}, {kIdentity, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 2, 2)}});
    PersistedPair pair;
    Write(model, pair);
    ASSERT_NE(pair.Object(), nullptr);
    for (std::size_t offset : {kSourcesAt, kDestinationsAt}) {
        const Jmif_List polygon = ListAt(ElementAt(ListAt(pair.Object(), offset), 0, kPolygonElement), 0);
        EXPECT_EQ(polygon.count, 0);
        // An empty list must hold a null element pointer, not merely a count of zero.
        EXPECT_EQ(polygon.elements, nullptr);
    }
}

// The vertices are the outline block's points, bit for bit: signed zeros and the last bits of
// awkward values survive.
TEST_F(Writer, VertexListIsTheOutlineBlockBitForBit)
{
    // Ten numbers, five points: (-0.0, 0.1), (1/3, -0.0), (7.000000000000001, 2/3), (5e-300, 9.5)
    // and (0.0, 4.0). Rounding to single precision would change 0.1 and turn 5e-300 into zero.
    const std::vector<double> source = {-0.0,      0.1,    1.0 / 3.0, -0.0, 7.000000000000001,
                                        2.0 / 3.0, 5e-300, 9.5,       0.0,  4.0};
    const std::vector<double> destination = {0.0, 0.0, 3.0, 0.0, 3.0, 3.0, 0.0, 3.0};
    PiecewiseXForm model = MakeModel({{kIdentity, {}, {}}, {kIdentity, source, destination}});
    PersistedPair pair;
    Write(model, pair);
    ASSERT_NE(pair.Object(), nullptr);

    const Jmos_Region* region = model.PieceSourceRegion(1);
    ASSERT_NE(region, nullptr);
    OwnedReport report;
    // The block comes from the same host call that the writer makes for an outline, so the
    // vertices are compared with the host's own points rather than with the input list.
    Jfga_CoordBlock* block = jmos_PolygonToCoordinateBlock(&region->polygons[0], report.Location());
    ASSERT_NE(block, nullptr) << DescribeChain(report.Get());
    const Jgda_BaseData* matrix = block->matrices[0];

    const Jmif_List vertices = ListAt(ElementAt(ListAt(pair.Object(), kSourcesAt), 1, kPolygonElement), 0);
    ASSERT_EQ(vertices.count, 5);
    ASSERT_EQ(matrix->pointCount, 5);
    for (int32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // Points lie stride bytes apart and y sits yOffset bytes after x, so the address is
        // stepped in bytes. The written vertex has a fixed layout instead: x at 0 and y at 8.
        const auto* point = reinterpret_cast<const unsigned char*>(matrix->data) + k * matrix->stride;
        const unsigned char* vertex = ElementAt(vertices, k, kVertexElement);
        // Bytes are compared because -0.0 == 0.0 holds for doubles, so a lost sign would pass an
        // ordinary comparison.
        EXPECT_EQ(std::memcmp(vertex, point, 8), 0);
        EXPECT_EQ(std::memcmp(vertex + 8, point + matrix->yOffset, 8), 0);
    }
    jfga_CoordBlockDelete(block, report.Location());
    EXPECT_FALSE(report);
}

// Titles and embedded objects are copied as far as the longer of the two lists reaches.
TEST_F(Writer, ChainsWithUnequalTitleAndStepCountsAreWrittenWhole)
{
    // In the first case the steps outnumber the titles, in the second the titles outnumber the
    // steps, so a loop bounded by the shorter list would drop the third step or the third title.
    struct Case {
        int steps;
        std::vector<std::u16string> titles;
    } cases[] = {
        {3, {u"fit of 14 May", u"second pass"}},
        {2, {u"a", u"b\u00e9", u"third title"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        XFormPtr chain = MakeChain(c.steps, c.titles);
        XFormPtr plain = MakeAffine(kIdentity);
        PiecewiseXForm model = ModelOver({plain.get(), chain.get()}, {nullptr, nullptr}, {nullptr, nullptr});
        PersistedPair pair;
        Write(model, pair);
        ASSERT_NE(pair.Object(), nullptr);

        // What the transform service itself makes of the chain is what the element must hold.
        unsigned char* expected = nullptr;
        JMIF_DESIGN* expectedDesign = nullptr;
        OwnedReport report;
        jxfr_XFormConvertToMIFable(chain.get(), &expected, &expectedDesign, report.Location());
        ASSERT_FALSE(report) << DescribeChain(report.Get());

        const unsigned char* element = ElementAt(ListAt(pair.Object(), kXFormsAt), 1, kXFormElement);
        const Jmif_List titles = ListAt(element, kTitlesAt);
        const Jmif_List steps = ListAt(element, kStepsAt);
        const Jmif_List expectedSteps = ListAt(expected, kStepsAt);
        ASSERT_EQ(titles.count, static_cast<int32_t>(c.titles.size()));
        ASSERT_EQ(steps.count, c.steps);
        ASSERT_EQ(expectedSteps.count, c.steps);
        for (int32_t k = 0; k < titles.count; ++k) {
            const auto* title = reinterpret_cast<const Jmif_String*>(ElementAt(titles, k, kStringElement));
            EXPECT_EQ(Utf8Of(TextOf(title->string)), Utf8Of(c.titles[static_cast<std::size_t>(k)]));
        }
        for (int32_t k = 0; k < steps.count; ++k) {
            SCOPED_TRACE(k);
            // A step is stored as a type name, a dictionary text and a block of contents. The
            // three are compared by what they hold, since the pointers of two separately built
            // objects differ.
            const auto* step = reinterpret_cast<const Jmif_MIFObject*>(ElementAt(steps, k, kMIFObjectElement));
            const auto* want = reinterpret_cast<const Jmif_MIFObject*>(ElementAt(expectedSteps, k, kMIFObjectElement));
            EXPECT_EQ(TextOf(step->type.string), TextOf(want->type.string));
            EXPECT_EQ(TextOf(step->MIFDictionary), TextOf(want->MIFDictionary));
            EXPECT_EQ(BytesOf(step->MIFObject), BytesOf(want->MIFObject));
            // Two empty blocks would also be equal, so the contents must hold something for the
            // comparison to count.
            EXPECT_FALSE(BytesOf(step->MIFObject).empty());
        }
        // The object is freed first because freeing it takes the design, which is destroyed only
        // afterwards.
        jmif_ObjectFree(&expected, expectedDesign, report.Location());
        jmif_DesignDestroy(expectedDesign);
    }
}

TEST_F(Writer, AppendedAffineIsNotWritten)
{
    PiecewiseXForm plain = MakeModel(kThreePieces);
    PiecewiseXForm shifted = MakeModel(kThreePieces);
    const double affine[6] = {0.5, 0.0, 100.0, 0.0, -0.5, 200.0};
    shifted.SetupAppendedAffine(affine);
    PersistedPair first;
    PersistedPair second;
    Write(plain, first);
    Write(shifted, second);
    ASSERT_NE(first.Object(), nullptr);
    ASSERT_NE(second.Object(), nullptr);
    // Encoded forms are compared because the two objects lie at different addresses and their raw
    // memory holds pointers.
    const std::vector<unsigned char> a = Encoded(first.Object(), first.Design());
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, Encoded(second.Object(), second.Design()));
}

// The handed-out design carries the whole layout: every design, item, code and offset.
TEST_F(Writer, HandedOutDesignDescribesTheWholeLayout)
{
    PiecewiseXForm model = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(model, pair);
    ASSERT_NE(pair.Design(), nullptr);

    struct Item {
        int32_t code;
        const char* name;
        int32_t offset;
        const char* nested; // the element or embedded design, or null
    };
    struct DesignRow {
        const char* name;
        int32_t size;
        std::vector<Item> items;
    };
    // Sizes follow from the parts: a list, text or contents item takes 16 bytes and a double 8, so
    // the model's three lists make 48 and a vertex's two doubles 16. A row must come after one
    // that names its design, as the walk below finds only designs already reached.
    const std::vector<DesignRow> rows = {
        {"Piecewise_Model",
         48,
         {{514, "xforms", 0, "Jxfr_XForm"},
          {514, "sourceRegions", 16, "Jpolygon"},
          {514, "destinationRegions", 32, "Jpolygon"}}},
        {"Jxfr_XForm", 32, {{514, "titleList", 0, "Jmif_String"}, {514, "xFormList", 16, "Jmif_MIFObject"}}},
        {"Jpolygon", 16, {{514, "vertexList", 0, "Jvertex"}}},
        {"Jvertex", 16, {{14, "x", 0, nullptr}, {14, "y", 8, nullptr}}},
        {"Jmif_String", 16, {{520, "string", 0, nullptr}}},
        {"Jmif_MIFObject",
         48,
         {{1, "type", 0, "Jmif_String"}, {520, "MIFDictionary", 16, nullptr}, {519, "MIFObject", 32, nullptr}}},
    };
    // Walk from the model's design to each nested one by name.
    std::vector<const JMIF_DESIGN*> found = {pair.Design()};
    for (const DesignRow& row : rows) {
        SCOPED_TRACE(row.name);
        const JMIF_DESIGN* design = nullptr;
        // There is no break, so the last match is taken; Jpolygon is reached twice, once for each
        // region list.
        for (const JMIF_DESIGN* candidate : found) {
            if (Utf8(candidate->name) == row.name) {
                design = candidate;
            }
        }
        ASSERT_NE(design, nullptr);
        EXPECT_EQ(jmif_DesignObjectSize(design), row.size);
        ASSERT_EQ(jmif_DesignItemCount(design), static_cast<int32_t>(row.items.size()));
        for (std::size_t i = 0; i < row.items.size(); ++i) {
            const auto item = static_cast<int32_t>(i);
            EXPECT_EQ(jmif_DesignItemCode(design, item), row.items[i].code);
            EXPECT_EQ(Utf8(jmif_DesignItemName(design, item)), row.items[i].name);
            EXPECT_EQ(jmif_DesignItemOffset(design, item), row.items[i].offset);
            const JMIF_DESIGN* nested = jmif_DesignItemDesign(design, item);
            if (row.items[i].nested == nullptr) {
                EXPECT_EQ(nested, nullptr);
            } else {
                ASSERT_NE(nested, nullptr);
                EXPECT_EQ(Utf8(nested->name), row.items[i].nested);
                found.push_back(nested);
            }
        }
    }
}

// The order of the host calls for one piece with both regions, from the dictionary to its end.
TEST_F(Writer, HostCallsFollowTheWritingOrder)
{
    PiecewiseXForm model = MakeModel({{kIdentity, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 2, 2)}});
    PersistedPair pair;
    CallLog log;
    model.ConvertToMIFable(pair.ObjectOut(), pair.DesignOut(), nullptr);
    log.Stop();
    // Six designs are created, the working object and its three list arrays are allocated, and
    // then the piece is written: transform, source, destination. The object and design that the
    // transform conversion returned are released before the outlines start. An outline is
    // converted, its vertex array allocated and its block deleted before the next begins. Only at
    // the end are design and object copied for the caller, and the working object is freed before
    // the dictionary is destroyed.
    EXPECT_EQ(log.Names(), "jmif_DictionaryCreate"
                           " jmif_DesignCreate jmif_DesignCreate jmif_DesignCreate jmif_DesignCreate jmif_DesignCreate"
                           " jmif_DesignCreate"
                           " jmif_ObjectAllocate jmsc_HeapCalloc jmsc_HeapCalloc jmsc_HeapCalloc"
                           " jxfr_XFormConvertToMIFable jmsc_HeapCalloc jmsc_HeapCalloc jmif_MIFObjectCopyContents"
                           " jmif_ObjectFree jmif_DesignDestroy"
                           " jmos_PolygonToCoordinateBlock jmsc_HeapCalloc jfga_CoordBlockDelete"
                           " jmos_PolygonToCoordinateBlock jmsc_HeapCalloc jfga_CoordBlockDelete"
                           " jmif_DesignCopy jmif_ObjectCopy jmif_ObjectFree jmif_DictionaryDestroy");
    // Sizes of the arrays: three lists, then one title list and one embedded-object list.
    const std::vector<Jtst_Call> calls = log.Calls();
    std::vector<std::pair<int64_t, int64_t>> callocs;
    for (const Jtst_Call& call : calls) {
        if (call.op == JTST_jmsc_HeapCalloc) {
            callocs.emplace_back(call.arg1, call.arg2);
        }
    }
    // Each pair is a count and an element size. There is one transform of 32 bytes and one polygon
    // of 16 in each region list. Having no titles still means a call with count 0; then come one
    // 48-byte step and, for both rectangles, four vertices of 16 bytes.
    EXPECT_EQ(callocs, (std::vector<std::pair<int64_t, int64_t>>{
                           {1, 32}, {1, 16}, {1, 16}, {0, 16}, {1, 48}, {4, 16}, {4, 16}}));
}

// What the caller receives outlives the dictionary, which every call destroys.
TEST_F(Writer, OutputsAreCopiesThatOutliveTheDictionary)
{
    PiecewiseXForm model = MakeModel(kThreePieces);
    PersistedPair pair;
    Write(model, pair);
    // The dictionary is gone, and exactly one object more than at the start is alive: the caller's
    // copy. The working object and the per-piece transform objects have been freed.
    EXPECT_EQ(jtst_Live(JTST_DICTIONARIES), Baseline()[JTST_DICTIONARIES]);
    EXPECT_EQ(jtst_Live(JTST_OBJECTS), Baseline()[JTST_OBJECTS] + 1);
    ASSERT_NE(pair.Design(), nullptr);
    EXPECT_EQ(Utf8(pair.Design()->name), "Piecewise_Model");
    EXPECT_EQ(jmif_DesignObjectSize(pair.Design()), 48);
    // A second write gives an equal, independent pair.
    PersistedPair again;
    Write(model, again);
    ASSERT_NE(again.Object(), nullptr);
    EXPECT_NE(again.Object(), pair.Object());
    EXPECT_EQ(Encoded(pair.Object(), pair.Design()), Encoded(again.Object(), again.Design()));
}

} // namespace
} // namespace pwtest
