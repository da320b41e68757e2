// Reading objects whose designs carry the writer's names but lay the object out otherwise: each
// crafted shape is refused with the message naming the design, before anything is read through
// it, and leaves nothing behind.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/jmif.h"
#include "PersistSupport.h"
#include "support/CallLog.h"
#include "support/CraftedObjects.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"

namespace pwtest {
namespace {

using namespace crafted;

// Builds persisted objects from designs changed in one place, passes them through the host's
// decoder and hands them to a model that already holds a piece and an affine. ShapeCases pairs
// each change with the exact message expected, and the table test runs every row with and without
// a place for the report. An unchanged object is read first, so a refusal can be put down to the
// row's change. The last test sends one changed shape through the constructor, where the report is
// printed instead of handed back.
class ReaderShapes : public HostFixture {};

// Not the identity, so the two outcomes can be told apart: a successful read sets the affine to
// the identity, while a refusal empties the pieces and keeps this one.
constexpr Affine kAppended{0.5, 0.0, 100.0, 0.0, -0.5, 200.0};

// One piece without regions, unlike the identity piece with unit squares that the crafted baseline
// holds. A target still holding it was neither emptied nor read into.
const std::vector<PieceSpec> kOtherPieces = {{{3.0, 0.0, 1.0, 0.0, 3.0, 1.0}, {}, {}}};

// Decodes crafted bytes into pair; a test failure when storage refuses them, since every shape
// here must reach the reader.
void Decode(const std::vector<unsigned char>& bytes, PersistedPair& pair)
{
    OwnedReport report;
    // An expectation does not end the test, so callers assert that the pair has an object before
    // they go on. A null object would empty the model without a report and hide the real cause.
    EXPECT_EQ(jmif_ObjectDecode(bytes.data(), bytes.size(), pair.ObjectOut(), pair.DesignOut(), report.Location()), 0)
        << DescribeChain(report.Get());
}

std::unique_ptr<PiecewiseXForm> LoadedTarget()
{
    std::unique_ptr<PiecewiseXForm> target = NewModel(kOtherPieces);
    target->SetupAppendedAffine(kAppended.data());
    return target;
}

using Edit = std::function<void(CraftedDesigns&)>;

// Replaces a design's items.
Edit ItemsOf(std::u16string design, std::vector<CraftedItem> items)
{
    // The design name and items are captured by value because the edits outlive this call in a
    // static table. The items are copied again at each use, so one row can be applied to several
    // fresh sets of designs.
    return [design, items](CraftedDesigns& designs) { DesignNamed(designs, design).items = items; };
}

// Adds a design before the others, so that a changed item can name it.
Edit AddAndSet(CraftedDesign extra, std::u16string design, std::vector<CraftedItem> items)
{
    return [extra, design, items](CraftedDesigns& designs) {
        // Insert first, look up afterwards: putting a design at the front may move the others, so
        // a reference found before the insertion might no longer be the named design.
        designs.insert(designs.begin(), extra);
        DesignNamed(designs, design).items = items;
    };
}

// Two doubles, used as the type of a step. Size alone cannot give this design away, so the row
// passes only if the reader looks into the nested design.
const CraftedDesign kPair{u"Pair", {{kDouble, u"a"}, {kDouble, u"b"}}};

// The label goes into the failure trace, the edit is applied to a fresh copy of the writer's
// designs, and the message is compared as a whole with the one report the reader makes.
struct ShapeCase {
    const char* label;
    Edit edit;
    const char* message;
};

// One change to the writer's designs per row.
const std::vector<ShapeCase>& ShapeCases()
{
    // A message names the design expected at a place, not the one found there. With the model's
    // lists reordered there are still three lists, so the complaint comes from the first one's
    // elements: polygons where Jxfr_XForm is due. A changed Jpolygon affects both region lists but
    // is reported for sourceRegions; the Jring row leaves the source list intact to reach the
    // destination list's own check.
    static const std::vector<ShapeCase> cases = {
        // The model's own design.
        {"a transform's design named as the model", ItemsOf(u"Piecewise_Model", {kTitleList, kXFormList}),
         "Piecewise_Model design has another layout"},
        {"model with its transform list only", ItemsOf(u"Piecewise_Model", {kXForms}),
         "Piecewise_Model design has another layout"},
        {"model whose region lists are doubles",
         ItemsOf(u"Piecewise_Model", {kXForms, {kDouble, u"sourceRegions"}, {kDouble, u"destinationRegions"}}),
         "Piecewise_Model design has another layout"},
        {"model with a fourth list",
         ItemsOf(u"Piecewise_Model", {kXForms, kSourceRegions, kDestinationRegions, {kList, u"more", u"Jpolygon"}}),
         "Piecewise_Model design has another layout"},
        {"model's lists in another order", ItemsOf(u"Piecewise_Model", {kSourceRegions, kXForms, kDestinationRegions}),
         "Jxfr_XForm design of the xforms list has another layout"},
        {"transform list of polygons",
         ItemsOf(u"Piecewise_Model", {{kList, u"xforms", u"Jpolygon"}, kSourceRegions, kDestinationRegions}),
         "Jxfr_XForm design of the xforms list has another layout"},
        {"source regions of vertices",
         ItemsOf(u"Piecewise_Model", {kXForms, {kList, u"sourceRegions", u"Jvertex"}, kDestinationRegions}),
         "Jpolygon design of the sourceRegions list has another layout"},
        {"destination regions of transforms",
         ItemsOf(u"Piecewise_Model", {kXForms, kSourceRegions, {kList, u"destinationRegions", u"Jxfr_XForm"}}),
         "Jpolygon design of the destinationRegions list has another layout"},
        // The transform's design and the designs it nests.
        {"transform without its step list", ItemsOf(u"Jxfr_XForm", {kTitleList}),
         "Jxfr_XForm design of the xforms list has another layout"},
        {"transform with a double between its lists",
         ItemsOf(u"Jxfr_XForm", {kTitleList, {kDouble, u"scale"}, kXFormList}),
         "Jxfr_XForm design of the xforms list has another layout"},
        {"transform with titles and steps swapped",
         ItemsOf(u"Jxfr_XForm", {{kList, u"titleList", u"Jmif_MIFObject"}, {kList, u"xFormList", u"Jmif_String"}}),
         "Jmif_String design of the titleList has another layout"},
        {"titles of doubles", ItemsOf(u"Jmif_String", {{kDouble, u"string"}}),
         "Jmif_String design of the titleList has another layout"},
        {"step without contents", ItemsOf(u"Jmif_MIFObject", {kType, kMIFDictionary}),
         "Jmif_MIFObject design of the xFormList has another layout"},
        {"step with its dictionary and contents swapped",
         ItemsOf(u"Jmif_MIFObject", {kType, kMIFObject, kMIFDictionary}),
         "Jmif_MIFObject design of the xFormList has another layout"},
        {"step whose type is a list",
         ItemsOf(u"Jmif_MIFObject", {{kList, u"type", u"Jmif_String"}, kMIFDictionary, kMIFObject}),
         "Jmif_MIFObject design of the xFormList has another layout"},
        // As large as a text, so only the nested design tells it apart.
        {"step whose type is two doubles",
         AddAndSet(kPair, u"Jmif_MIFObject", {{kObject, u"type", u"Pair"}, kMIFDictionary, kMIFObject}),
         "Jmif_String design of a step's type has another layout"},
        // The region designs.
        {"polygon with a double after its vertices", ItemsOf(u"Jpolygon", {kVertexList, {kDouble, u"area"}}),
         "Jpolygon design of the sourceRegions list has another layout"},
        {"polygon whose vertices are a text", ItemsOf(u"Jpolygon", {{kText, u"vertexList"}}),
         "Jpolygon design of the sourceRegions list has another layout"},
        {"destination polygons of another design",
         AddAndSet({u"Jring", {kVertexList, {kDouble, u"area"}}}, u"Piecewise_Model",
                   {kXForms, kSourceRegions, {kList, u"destinationRegions", u"Jring"}}),
         "Jpolygon design of the destinationRegions list has another layout"},
        {"polygon whose vertices are pairs of texts",
         AddAndSet({u"Jtexts", {{kText, u"x"}, {kText, u"y"}}}, u"Jpolygon", {{kList, u"vertexList", u"Jtexts"}}),
         "Jvertex design of a vertexList has another layout"},
        {"vertex with one coordinate", ItemsOf(u"Jvertex", {kX}), "Jvertex design of a vertexList has another layout"},
        {"vertex with three coordinates", ItemsOf(u"Jvertex", {kX, kY, {kDouble, u"z"}}),
         "Jvertex design of a vertexList has another layout"},
        {"vertex of a double and a text", ItemsOf(u"Jvertex", {kX, {kText, u"y"}}),
         "Jvertex design of a vertexList has another layout"},
    };
    return cases;
}

// The builder's own baseline is a model the reader takes, so each row differs from something
// that reads in exactly its one change.
TEST_F(ReaderShapes, WriterShapedCraftedObjectReadsAsAOnePieceModel)
{
    PersistedPair pair;
    Decode(CraftedBytes(ModelDesigns()), pair);
    ASSERT_NE(pair.Object(), nullptr);
    std::unique_ptr<PiecewiseXForm> target = LoadedTarget();
    OwnedReport report;
    target->ConvertFromMIFable(pair.Object(), pair.Design(), report.Location());
    EXPECT_FALSE(report) << DescribeChain(report.Get());
    // The crafted baseline holds one identity piece whose source and destination are both the unit
    // square.
    EXPECT_TRUE(HoldsPieces(*target, {{kIdentity, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 1, 1)}}));
    EXPECT_EQ(AppendedAffineOf(*target), kIdentity);
}

TEST_F(ReaderShapes, EachCraftedShapeIsRefusedBeforeAnythingIsRead)
{
    // Taken once, ahead of all rows. Something left behind by one row therefore also shows in the
    // rows after it, and the first failing trace is the one to look at.
    const LiveCounts before = LiveCounts::Now();
    for (const ShapeCase& c : ShapeCases()) {
        // Without err the caller cannot release the report, so the reader has to do so itself; the
        // live counts at the end of the run would show one left over.
        for (bool errGiven : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (errGiven ? " with err" : " without err"));
            // Fresh designs for each run, so that edits do not add up from row to row.
            CraftedDesigns designs = ModelDesigns();
            c.edit(designs);
            {
                // The pair, target and report live in this inner block so that they are gone when
                // the live counts are compared after it.
                PersistedPair pair;
                Decode(CraftedBytes(designs), pair);
                ASSERT_NE(pair.Object(), nullptr);
                std::unique_ptr<PiecewiseXForm> target = LoadedTarget();
                OwnedReport report;
                // Started after decoding and after the target is loaded, and stopped right after
                // the read, so the counts below hold the reader's calls and none of the setup's.
                CallLog log;
                target->ConvertFromMIFable(pair.Object(), pair.Design(), errGiven ? report.Location() : nullptr);
                log.Stop();
                if (errGiven) {
                    // The line number is taken from the report itself, which leaves it open; the
                    // function, severity 2, the message and the chain's length of one are fixed.
                    EXPECT_EQ(ReportChain(report.Get()),
                              (std::vector<ReportEntry>{
                                  {"PiecewiseXForm::ConvertFromMIFable", ReportLine(report.Get()), 2, c.message}}));
                }
                EXPECT_TRUE(IsEmptyModel(*target));
                EXPECT_EQ(AppendedAffineOf(*target), kAppended);
                // Refused before the reader made anything or handed anything on.
                EXPECT_EQ(log.Count(JTST_jmif_DictionaryCreate), 0);
                EXPECT_EQ(log.Count(JTST_jxfr_XFormConvertFromMIFable), 0);
                // One report is made whether or not err was given.
                EXPECT_EQ(log.Count(JTST_jerr_CreateErrorReport), 1);
            }
            EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
        }
    }
}

// The constructor from a persisted object goes the same way: it prints the refusal once and is
// an empty model.
TEST_F(ReaderShapes, ConstructorPrintsTheRefusalOnce)
{
    CraftedDesigns designs = ModelDesigns();
    // Three doubles where the reader expects two, the same change as the table's row for a vertex
    // with three coordinates.
    DesignNamed(designs, u"Jvertex").items = {kX, kY, {kDouble, u"z"}};
    PersistedPair pair;
    Decode(CraftedBytes(designs), pair);
    ASSERT_NE(pair.Object(), nullptr);
    // Has to be in place before the model is constructed, since the constructor does the printing.
    PrintCapture capture;
    PiecewiseXForm model(pair.Object(), pair.Design());
    const std::vector<ReportEntry> printed = PrintedChain(capture.Lines());
    // Asserted because the checks below index the first entry; an empty capture ends the test here
    // and shows the captured text.
    ASSERT_EQ(printed.size(), 1u) << capture.Text();
    EXPECT_EQ(printed[0].function, "PiecewiseXForm::ConvertFromMIFable");
    EXPECT_EQ(printed[0].message, "Jvertex design of a vertexList has another layout");
    EXPECT_EQ(model.IsUsable(), 0);
    EXPECT_TRUE(IsEmptyModel(model));
}

} // namespace
} // namespace pwtest
