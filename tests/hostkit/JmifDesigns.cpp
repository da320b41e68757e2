// Dictionaries and designs: layouts, what is refused, copies that outlive their dictionary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostkit/jmif.h"
#include "hostkit/testing.h"
#include "JmifSamples.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Reports.h"

namespace {

using pwtest::ModelDesigns;
using pwtest::OwnedReport;
using pwtest::ReportMessage;
using pwtest::Utf8;

// Adds nothing to HostFixture. Its tests subtract Baseline() from the live counts, so that only
// designs made by the test are measured.
class JmifDesigns : public pwtest::HostFixture {};

// One expected row of a design's layout. The codes are written as plain numbers rather than header
// constants, so renumbering a constant makes the test fail.
struct ExpectedItem {
    int32_t code;
    const char* name;
    int32_t offset;
    const char* nested; // name of the embedded or element design, or null
};

// The size is the offset of the last item plus that item's own width: Jxfr_XForm has lists at 0
// and 16, each 16 bytes wide, which gives 32.
struct ExpectedDesign {
    const char* name;
    int32_t size;
    std::vector<ExpectedItem> items;
};

// Walks each design through the query functions and compares it with a table written out by hand,
// so names, codes, offsets, total size and nested designs are checked together.
TEST_F(JmifDesigns, TheSixModelDesignsHaveTheDocumentedLayout)
{
    OwnedReport err;
    ModelDesigns d;
    // Has to be fatal, since the table below reads the handles that Make fills in. The printed
    // chain tells which design was refused.
    ASSERT_TRUE(d.Make(err.Location())) << pwtest::DescribeChain(err.Get());
    const std::vector<std::pair<const JMIF_DESIGN*, ExpectedDesign>> cases = {
        {d.vertex, {"Jvertex", 16, {{14, "x", 0, nullptr}, {14, "y", 8, nullptr}}}},
        {d.polygon, {"Jpolygon", 16, {{514, "vertexList", 0, "Jvertex"}}}},
        {d.string, {"Jmif_String", 16, {{520, "string", 0, nullptr}}}},
        {d.mifObject,
         {"Jmif_MIFObject",
          48,
          {{1, "type", 0, "Jmif_String"}, {520, "MIFDictionary", 16, nullptr}, {519, "MIFObject", 32, nullptr}}}},
        {d.xform, {"Jxfr_XForm", 32, {{514, "titleList", 0, "Jmif_String"}, {514, "xFormList", 16, "Jmif_MIFObject"}}}},
        {d.model,
         {"Piecewise_Model",
          48,
          {{514, "xforms", 0, "Jxfr_XForm"},
           {514, "sourceRegions", 16, "Jpolygon"},
           {514, "destinationRegions", 32, "Jpolygon"}}}},
    };
    for (const auto& [design, expected] : cases) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(Utf8(design->name), expected.name);
        EXPECT_EQ(jmif_DesignObjectSize(design), expected.size);
        // Fatal because the loop runs to the design's own count and indexes the expected items
        // with it; a larger count would read past the end of the vector.
        ASSERT_EQ(jmif_DesignItemCount(design), static_cast<int32_t>(expected.items.size()));
        for (int32_t i = 0; i < jmif_DesignItemCount(design); ++i) {
            const ExpectedItem& item = expected.items[static_cast<std::size_t>(i)];
            EXPECT_EQ(jmif_DesignItemCode(design, i), item.code) << item.name;
            EXPECT_EQ(Utf8(jmif_DesignItemName(design, i)), item.name);
            EXPECT_EQ(jmif_DesignItemOffset(design, i), item.offset) << item.name;
            const JMIF_DESIGN* nested = jmif_DesignItemDesign(design, i);
            // Only embedded objects and lists have a nested design. Doubles, texts and contents
            // must answer null.
            if (item.nested == nullptr) {
                EXPECT_EQ(nested, nullptr) << item.name;
            } else {
                ASSERT_NE(nested, nullptr) << item.name;
                EXPECT_EQ(Utf8(nested->name), item.nested) << item.name;
            }
        }
    }
    // The embedded design is the very handle given in the entry.
    EXPECT_EQ(jmif_DesignItemDesign(d.mifObject, 0), d.string);
    // A list entry gives its element design by name, yet the query answers with the dictionary's
    // own handle for that name.
    EXPECT_EQ(jmif_DesignItemDesign(d.polygon, 0), d.vertex);
    EXPECT_FALSE(err);
    d.Destroy();
}

// The queries take no report location, so a bad argument shows only in the result. Indexes just
// past the end and below zero are tried, along with null designs.
TEST_F(JmifDesigns, LayoutQueriesGiveZeroOrNullForBadArguments)
{
    OwnedReport err;
    ModelDesigns d;
    ASSERT_TRUE(d.Make(err.Location()));
    EXPECT_EQ(jmif_DesignObjectSize(nullptr), 0);
    EXPECT_EQ(jmif_DesignItemCount(nullptr), 0);
    // Jvertex has items 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(jmif_DesignItemCode(d.vertex, 2), 0);
    EXPECT_EQ(jmif_DesignItemCode(d.vertex, -1), 0);
    EXPECT_EQ(jmif_DesignItemName(d.vertex, 2), nullptr);
    // An offset of 0 is also the right answer for a first item, so a caller can't tell a bad index
    // from it and has to compare the index with the item count.
    EXPECT_EQ(jmif_DesignItemOffset(d.model, 3), 0);
    // The index is good here. Null is the normal answer for a double, which has no nested design.
    EXPECT_EQ(jmif_DesignItemDesign(d.vertex, 0), nullptr);
    EXPECT_EQ(jmif_DesignItemDesign(nullptr, 0), nullptr);
    d.Destroy();
}

// Runs each way of describing a bad design through the same checks: null result, the function
// named in the report, the exact message, and an unchanged number of live designs.
TEST_F(JmifDesigns, RefusedDesignsLeaveAReportAndNoDesign)
{
    OwnedReport setup;
    ModelDesigns d;
    ASSERT_TRUE(d.Make(setup.Location()));
    // A second dictionary is needed to get a design that is valid in itself but not known to the
    // first one.
    Jmif_Dictionary* other = jmif_DictionaryCreate(setup.Location());
    JMIF_DESIGN* foreign = jmif_DesignCreate(other, u"Foreign", setup.Location(), JMIF_ITEM_DOUBLE, u"v", 0);
    ASSERT_NE(foreign, nullptr);
    // Read after the model designs and the foreign one exist, so any difference later comes from a
    // refused call.
    const int64_t designsBefore = jtst_Live(JTST_DESIGNS);

    // The lambdas capture nothing, which lets them convert to the plain function pointer. All of
    // them take the foreign design, though only one uses it.
    struct Case {
        const char* label;
        JMIF_DESIGN* (*make)(Jmif_Dictionary*, JMIF_DESIGN*, Jerr_ErrorReport**);
        const char* message;
    };
    const Case cases[] = {
        {"repeated design name",
         [](Jmif_Dictionary* dict, JMIF_DESIGN*, Jerr_ErrorReport** err) {
             // The dictionary's Jvertex has items x and y, and this one has z: the name alone
             // decides, not the layout.
             return jmif_DesignCreate(dict, u"Jvertex", err, JMIF_ITEM_DOUBLE, u"z", 0);
         },
         "repeated design name Jvertex"},
        {"unknown element design",
         [](Jmif_Dictionary* dict, JMIF_DESIGN*, Jerr_ErrorReport** err) {
             // The element design is looked up by name while the list's design is being made, so
             // inner designs have to be created before the ones that use them.
             return jmif_DesignCreate(dict, u"Ring", err, JMIF_ITEM_LIST, u"points", u"Jpoint", 0);
         },
         "unknown design Jpoint for the elements of points"},
        {"unknown code",
         [](Jmif_Dictionary* dict, JMIF_DESIGN*, Jerr_ErrorReport** err) {
             // The arguments after a code depend on that code, so nothing behind an unknown one
             // can be read reliably. The good entry before it doesn't save the design.
             return jmif_DesignCreate(dict, u"Odd", err, JMIF_ITEM_DOUBLE, u"a", 7, u"b", 0);
         },
         "unknown item code 7"},
        {"embedded design of another dictionary",
         [](Jmif_Dictionary* dict, JMIF_DESIGN* foreignDesign, Jerr_ErrorReport** err) {
             return jmif_DesignCreate(dict, u"Holder", err, JMIF_ITEM_OBJECT, u"inner", foreignDesign, 0);
         },
         "the design embedded as inner is not in the dictionary"},
        {"embedded null design",
         [](Jmif_Dictionary* dict, JMIF_DESIGN*, Jerr_ErrorReport** err) {
             // The cast passes the null as a design pointer through the variable arguments, where
             // no parameter type would convert it.
             return jmif_DesignCreate(dict, u"Holder", err, JMIF_ITEM_OBJECT, u"inner",
                                      static_cast<JMIF_DESIGN*>(nullptr), 0);
         },
         "the design embedded as inner is not in the dictionary"},
        {"no items",
         [](Jmif_Dictionary* dict, JMIF_DESIGN*, Jerr_ErrorReport** err) {
             // The 0 that ends the entries comes straight away, so the list is empty.
             return jmif_DesignCreate(dict, u"Nothing", err, 0);
         },
         "design Nothing has no items"},
        {"repeated item name",
         [](Jmif_Dictionary* dict, JMIF_DESIGN*, Jerr_ErrorReport** err) {
             // The two items differ in code, double and text, so it is the name that must be
             // unique within a design.
             return jmif_DesignCreate(dict, u"Twice", err, JMIF_ITEM_DOUBLE, u"a", JMIF_ITEM_TEXT, u"a", 0);
         },
         "repeated item name a in design Twice"},
        {"null design name",
         [](Jmif_Dictionary* dict, JMIF_DESIGN*, Jerr_ErrorReport** err) {
             return jmif_DesignCreate(dict, nullptr, err, JMIF_ITEM_DOUBLE, u"a", 0);
         },
         "a design needs a name"},
        {"null item name",
         [](Jmif_Dictionary* dict, JMIF_DESIGN*, Jerr_ErrorReport** err) {
             // A typed null stands where the name belongs. Only a 0 in the place of a code ends
             // the entries, so this is an item without a name and not an empty list.
             return jmif_DesignCreate(dict, u"Nameless", err, JMIF_ITEM_DOUBLE, static_cast<const Jtxt_Char*>(nullptr),
                                      0);
         },
         "item 0 of design Nameless has no name"},
        {"null dictionary",
         [](Jmif_Dictionary*, JMIF_DESIGN*, Jerr_ErrorReport** err) {
             return jmif_DesignCreate(nullptr, u"Loose", err, JMIF_ITEM_DOUBLE, u"a", 0);
         },
         "not a live dictionary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh report for each case, so that a message can't be left over from the case before.
        OwnedReport err;
        EXPECT_EQ(c.make(d.dictionary, foreign, err.Location()), nullptr);
        EXPECT_EQ(pwtest::ReportFunction(err.Get()), "jmif_DesignCreate");
        EXPECT_EQ(ReportMessage(err.Get()), c.message);
        // The count also catches a design that was partly built and then kept when the call was
        // refused.
        EXPECT_EQ(jtst_Live(JTST_DESIGNS), designsBefore);
    }
    // Takes the foreign design with it, so that one must not be destroyed separately.
    jmif_DictionaryDestroy(other);
    d.Destroy();
}

// Builds a chain in which each design embeds the one before. D1 counts as depth 1, so the loop
// ends with a design of depth 16, the deepest allowed.
TEST_F(JmifDesigns, NestingDeeperThanSixteenIsRefused)
{
    OwnedReport err;
    Jmif_Dictionary* dict = jmif_DictionaryCreate(err.Location());
    JMIF_DESIGN* previous = jmif_DesignCreate(dict, u"D1", err.Location(), JMIF_ITEM_DOUBLE, u"v", 0);
    for (int depth = 2; depth <= 16; ++depth) {
        // Gives each level its own name, as a repeated one would be refused: depth 2 adds 'C' for
        // "DC" and depth 16 adds 'Q' for "DQ".
        const std::u16string name = u"D" + std::u16string(1, static_cast<char16_t>(u'A' + depth));
        previous = jmif_DesignCreate(dict, name.c_str(), err.Location(), JMIF_ITEM_OBJECT, u"in", previous, 0);
        ASSERT_NE(previous, nullptr) << depth << ": " << pwtest::DescribeChain(err.Get());
    }
    // Embedding adds no header or padding, so sixteen levels around a single double still take 8
    // bytes.
    EXPECT_EQ(jmif_DesignObjectSize(previous), 8);
    // This would be depth 17, one more than allowed.
    EXPECT_EQ(jmif_DesignCreate(dict, u"TooDeep", err.Location(), JMIF_ITEM_OBJECT, u"in", previous, 0), nullptr);
    EXPECT_EQ(ReportMessage(err.Get()), "nesting deeper than 16");
    // Clears the first refusal, so the message checked next must come from the list call.
    err.Reset();
    // Through a list the nesting counts the same.
    EXPECT_EQ(jmif_DesignCreate(dict, u"TooDeepList", err.Location(), JMIF_ITEM_LIST, u"in", previous->name, 0),
              nullptr);
    EXPECT_EQ(ReportMessage(err.Get()), "nesting deeper than 16");
    jmif_DictionaryDestroy(dict);
}

// Mixes a double, two embedded objects, a contents item and a list, so that a wrong width for one
// item shifts the offsets of those behind it.
TEST_F(JmifDesigns, EmbeddedDesignsAddTheirWholeSizeInPlace)
{
    OwnedReport err;
    ModelDesigns d;
    ASSERT_TRUE(d.Make(err.Location()));
    JMIF_DESIGN* mixed = jmif_DesignCreate(d.dictionary, u"Mixed", err.Location(), JMIF_ITEM_DOUBLE, u"a",
                                           JMIF_ITEM_OBJECT, u"obj", d.mifObject, JMIF_ITEM_OBJECT, u"v", d.vertex,
                                           JMIF_ITEM_CONTENTS, u"c", JMIF_ITEM_LIST, u"l", u"Jmif_MIFObject", 0);
    ASSERT_NE(mixed, nullptr) << pwtest::DescribeChain(err.Get());
    // The sum is 104. The list adds 16 bytes for its own header, whatever the size of its 48-byte
    // elements, which live in a separate array.
    EXPECT_EQ(jmif_DesignObjectSize(mixed), 8 + 48 + 16 + 16 + 16);
    // Each offset is the one before plus that item's width: 0 + 8 = 8, 8 + 48 = 56, 56 + 16 = 72,
    // 72 + 16 = 88.
    const int32_t offsets[] = {0, 8, 56, 72, 88};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(jmif_DesignItemOffset(mixed, i), offsets[i]) << i;
    d.Destroy();
}

// Copies the largest design, destroys the dictionary and then reads the copy down to its innermost
// designs, which works only if nothing in it points back into the dictionary.
TEST_F(JmifDesigns, ACopyOutlivesItsDictionaryAndCarriesItsNestedDesigns)
{
    OwnedReport err;
    ModelDesigns d;
    ASSERT_TRUE(d.Make(err.Location()));
    const int64_t designsInDictionary = jtst_Live(JTST_DESIGNS) - Baseline()[JTST_DESIGNS];
    EXPECT_EQ(designsInDictionary, 6);
    JMIF_DESIGN* copy = jmif_DesignCopy(d.model, err.Location());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, d.model);
    // Piecewise_Model carries all six designs: itself and five nested ones, each copied once.
    EXPECT_EQ(jtst_Live(JTST_DESIGNS) - Baseline()[JTST_DESIGNS], 12);
    // Takes the dictionary's six designs away, so 12 live designs drop to the copy's own 6.
    d.Destroy();
    EXPECT_EQ(jtst_Live(JTST_DESIGNS) - Baseline()[JTST_DESIGNS], 6);

    EXPECT_EQ(Utf8(copy->name), "Piecewise_Model");
    EXPECT_EQ(jmif_DesignObjectSize(copy), 48);
    const JMIF_DESIGN* xform = jmif_DesignItemDesign(copy, 0);
    const JMIF_DESIGN* source = jmif_DesignItemDesign(copy, 1);
    ASSERT_NE(xform, nullptr);
    EXPECT_EQ(Utf8(xform->name), "Jxfr_XForm");
    EXPECT_EQ(jmif_DesignObjectSize(xform), 32);
    const JMIF_DESIGN* mifObject = jmif_DesignItemDesign(xform, 1);
    EXPECT_EQ(Utf8(mifObject->name), "Jmif_MIFObject");
    EXPECT_EQ(jmif_DesignItemOffset(mifObject, 2), 32);
    EXPECT_EQ(Utf8(jmif_DesignItemDesign(mifObject, 0)->name), "Jmif_String");
    // A design named twice in the tree is one design in the copy.
    EXPECT_EQ(source, jmif_DesignItemDesign(copy, 2));
    EXPECT_EQ(Utf8(jmif_DesignItemDesign(source, 0)->name), "Jvertex");

    // A design carried by the copy is left to it.
    jmif_DesignDestroy(const_cast<JMIF_DESIGN*>(xform));
    // Destroying the nested handle changed nothing: the count stays at 6 and xform can still be
    // read.
    EXPECT_EQ(jtst_Live(JTST_DESIGNS) - Baseline()[JTST_DESIGNS], 6);
    EXPECT_EQ(jmif_DesignObjectSize(xform), 32);
    // The root that jmif_DesignCopy returned is the handle to destroy when the copy is no longer
    // needed.
    jmif_DesignDestroy(copy);
    EXPECT_FALSE(err);
}

// Calling jmif_DesignDestroy on a design that a dictionary owns has no effect, so the handle stays
// valid until the dictionary goes.
TEST_F(JmifDesigns, ADictionaryDesignIsLeftToItsDictionary)
{
    OwnedReport err;
    ModelDesigns d;
    ASSERT_TRUE(d.Make(err.Location()));
    // If this released the design, the size query, the live count and the lookup by name below
    // would all fail.
    jmif_DesignDestroy(d.vertex);
    jmif_DesignDestroy(nullptr);
    EXPECT_EQ(jmif_DesignObjectSize(d.vertex), 16);
    EXPECT_EQ(jtst_Live(JTST_DESIGNS) - Baseline()[JTST_DESIGNS], 6);
    // Still usable as an element design afterwards.
    EXPECT_NE(jmif_DesignCreate(d.dictionary, u"Path", err.Location(), JMIF_ITEM_LIST, u"p", u"Jvertex", 0), nullptr);
    jmif_DictionaryDestroy(nullptr);
    d.Destroy();
    EXPECT_FALSE(err);
}

TEST_F(JmifDesigns, CopyOfADesignWithoutNestedDesignsAndOfACopy)
{
    OwnedReport err;
    ModelDesigns d;
    ASSERT_TRUE(d.Make(err.Location()));
    JMIF_DESIGN* vertex = jmif_DesignCopy(d.vertex, err.Location());
    // Destroyed before the copy is checked, so the dictionary is released even if the check ends
    // the test.
    d.Destroy();
    ASSERT_NE(vertex, nullptr);
    JMIF_DESIGN* again = jmif_DesignCopy(vertex, err.Location());
    // Released before the second copy is read, which shows that a copy of a copy has its own names
    // and items too.
    jmif_DesignDestroy(vertex);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Utf8(again->name), "Jvertex");
    EXPECT_EQ(jmif_DesignItemOffset(again, 1), 8);
    EXPECT_EQ(Utf8(jmif_DesignItemName(again, 1)), "y");
    jmif_DesignDestroy(again);
    EXPECT_EQ(jmif_DesignCopy(nullptr, err.Location()), nullptr);
    EXPECT_EQ(ReportMessage(err.Get()), "not a live design");
}

// The three modes separate the result from the report: JTST_FAULT_NULL gives neither,
// JTST_FAULT_BOTH gives only a report, and JTST_FAULT_REPORT gives a report along with a usable
// result. A caller therefore can't infer one from the other.
TEST_F(JmifDesigns, InjectedFaults)
{
    struct Case {
        Jtst_Operation op;
        Jtst_FaultMode mode;
        bool made;     // the call's result exists
        bool reported; // a report was left
    };
    const Case cases[] = {
        {JTST_jmif_DictionaryCreate, JTST_FAULT_NULL, false, false},
        {JTST_jmif_DictionaryCreate, JTST_FAULT_BOTH, false, true},
        {JTST_jmif_DictionaryCreate, JTST_FAULT_REPORT, true, true},
        {JTST_jmif_DesignCreate, JTST_FAULT_NULL, false, false},
        {JTST_jmif_DesignCreate, JTST_FAULT_BOTH, false, true},
        {JTST_jmif_DesignCreate, JTST_FAULT_REPORT, true, true},
        {JTST_jmif_DesignCopy, JTST_FAULT_NULL, false, false},
        {JTST_jmif_DesignCopy, JTST_FAULT_BOTH, false, true},
        {JTST_jmif_DesignCopy, JTST_FAULT_REPORT, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(jtst_OperationName(c.op)) + " mode " + std::to_string(c.mode));
        // Armed before anything is created, so the first call of the operation is the one that
        // meets the fault.
        jtst_FailCall(c.op, 1, c.mode);
        OwnedReport err;
        void* made = nullptr;
        Jmif_Dictionary* dict = nullptr;
        JMIF_DESIGN* copy = nullptr;
        if (c.op == JTST_jmif_DictionaryCreate) {
            dict = jmif_DictionaryCreate(err.Location());
            made = dict;
        } else {
            // The dictionary is only preparation here and has its own report, which keeps err for
            // the operation under test.
            OwnedReport setup;
            dict = jmif_DictionaryCreate(setup.Location());
            // For jmif_DesignCreate this is the call that meets the fault. For jmif_DesignCopy it
            // is preparation and must succeed.
            JMIF_DESIGN* vertex = jmif_DesignCreate(dict, u"Jvertex", err.Location(), JMIF_ITEM_DOUBLE, u"x", 0);
            made = vertex;
            if (c.op == JTST_jmif_DesignCopy) {
                ASSERT_NE(vertex, nullptr);
                copy = jmif_DesignCopy(vertex, err.Location());
                made = copy;
            }
        }
        EXPECT_EQ(made != nullptr, c.made);
        EXPECT_EQ(static_cast<bool>(err), c.reported);
        if (c.reported) {
            EXPECT_EQ(pwtest::ReportFunction(err.Get()), jtst_OperationName(c.op));
            EXPECT_EQ(ReportMessage(err.Get()), "injected fault");
        }
        // No fault may be left waiting, or it would strike a call in a later round.
        EXPECT_EQ(jtst_PendingFaults(), 0);
        // Either pointer may be null, which both functions accept. With JTST_FAULT_REPORT they are
        // real and have to be released in spite of the report.
        jmif_DesignDestroy(copy);
        jmif_DictionaryDestroy(dict);
    }
}

TEST_F(JmifDesigns, ReleasesStillReleaseUnderAnInjectedFault)
{
    OwnedReport err;
    ModelDesigns d;
    ASSERT_TRUE(d.Make(err.Location()));
    JMIF_DESIGN* copy = jmif_DesignCopy(d.model, err.Location());
    jtst_FailCall(JTST_jmif_DesignDestroy, 1, JTST_FAULT_BOTH);
    jtst_FailCall(JTST_jmif_DictionaryDestroy, 1, JTST_FAULT_BOTH);
    // Started after the setup calls, so the log holds just the two releases.
    pwtest::CallLog log;
    jmif_DesignDestroy(copy);
    d.Destroy();
    // Destroying the designs shows up as one dictionary call, with no separate call for each
    // design.
    EXPECT_EQ(log.Names(), "jmif_DesignDestroy jmif_DictionaryDestroy");
    EXPECT_EQ(jtst_PendingFaults(), 0);
}

} // namespace
