// Reading stored transforms whose element designs carry the expected names but another layout:
// the service refuses them before it reads a title or a step through its own records.
#include <string>
#include <vector>

#include "hostkit/jmif.h"
#include "JxfrFixture.h"
#include "support/CraftedObjects.h"

namespace jxfrtest {
namespace {

using pwtest::CraftedDesigns;
using pwtest::CraftedItem;

class JxfrShapes : public Jxfr {
public:
    // The transform read from a stored object of the crafted designs, and its report; the
    // decoded object is released again.
    jxfr_XForm* ReadCrafted(const CraftedDesigns& designs)
    {
        // Kept in a named variable because the decoder reads from its storage.
        const std::vector<unsigned char> bytes = pwtest::CraftedBytes(designs);
        unsigned char* object = nullptr;
        JMIF_DESIGN* design = nullptr;
        EXPECT_EQ(jmif_ObjectDecode(bytes.data(), bytes.size(), &object, &design, &err), 0) << Describe(err);
        // The failed decode has already been recorded above, so a test that expects null cannot
        // pass by this route.
        if (object == nullptr) {
            return nullptr;
        }
        jxfr_XForm* xform = jxfr_XFormConvertFromMIFable(object, design, &err);
        // A separate report keeps the release apart from err, which still holds the reader's own
        // report for the calling test.
        Jerr_ErrorReport* released = nullptr;
        // The object is freed before its design, and both before the transform is returned, so the
        // transform must not depend on either. The caller frees it.
        jmif_ObjectFree(&object, design, &released);
        EXPECT_EQ(released, nullptr) << Describe(released);
        jmif_DesignDestroy(design);
        return xform;
    }
};

using namespace pwtest::crafted;

// The reader must look the lists up by name. With the items swapped, a fixed offset would take
// steps for titles.
TEST_F(JxfrShapes, WriterShapedTransformReadsAndItsListsAreFoundByName)
{
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "steps before titles" : "as the writer lays it out");
        // Built anew on each turn, so a replacement made in one does not carry into the next.
        CraftedDesigns designs = pwtest::XFormDesigns();
        if (swapped) {
            pwtest::DesignNamed(designs, u"Jxfr_XForm").items = {kXFormList, kTitleList};
        }
        jxfr_XForm* xform = ReadCrafted(designs);
        ASSERT_NE(xform, nullptr) << Describe(err);
        ASSERT_EQ(jxfr_XFormStepCount(xform), 1);
        EXPECT_EQ(jxfr_XFormStepKind(xform, 0), JXFR_STEP_AFFINE);
        // Numeric comparison is enough for these plain values; no NaN or negative zero is
        // involved.
        EXPECT_EQ(Coefficients(xform, 0, 0), (std::vector<double>{1, 0, 0, 0, 1, 0}));
        ASSERT_EQ(jxfr_XFormTitleCount(xform), 1);
        EXPECT_EQ(std::u16string(jxfr_XFormTitle(xform, 0)), u"Jxfr_AffineStep");
        Free(xform);
    }
}

// Every row keeps the expected design names and replaces the items of one design. If the reader
// trusted the names, it would read, for example, the bytes of a double as a text's character
// pointer.
TEST_F(JxfrShapes, ElementDesignsOfAnotherLayoutAreRefused)
{
    struct Case {
        const char* label;
        const char16_t* design;
        std::vector<CraftedItem> items;
    } cases[] = {
        {"transform without its step list", u"Jxfr_XForm", {kTitleList}},
        {"titles that are steps", u"Jxfr_XForm", {{kList, u"titleList", u"Jmif_MIFObject"}, kXFormList}},
        {"titles of doubles", u"Jmif_String", {{kDouble, u"string"}}},
        {"titles with a second text", u"Jmif_String", {{kText, u"string"}, {kText, u"more"}}},
        {"title text of another name", u"Jmif_String", {{kText, u"text"}}},
        {"step without contents", u"Jmif_MIFObject", {kType, kMIFDictionary}},
        {"step with its dictionary and contents swapped", u"Jmif_MIFObject", {kType, kMIFObject, kMIFDictionary}},
        {"step whose type is a list",
         u"Jmif_MIFObject",
         {{kList, u"type", u"Jmif_String"}, kMIFDictionary, kMIFObject}},
        {"step whose type is two doubles",
         u"Jmif_MIFObject",
         {{kObject, u"type", u"Pair"}, kMIFDictionary, kMIFObject}},
        {"step whose type is its dictionary", u"Jmif_MIFObject", {{kText, u"type"}, kMIFDictionary, kMIFObject}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CraftedDesigns designs = pwtest::XFormDesigns();
        // Put in front so that Pair is defined before the step design that refers to it. It is
        // added for all rows, though only one uses it.
        designs.insert(designs.begin(), {u"Pair", {{kDouble, u"a"}, {kDouble, u"b"}}});
        pwtest::DesignNamed(designs, c.design).items = c.items;
        EXPECT_EQ(ReadCrafted(designs), nullptr);
        // One report covers all rows, whether the fault lies in the transform, the title or the
        // step design.
        ExpectOnlyReport(&err, "jxfr_XFormConvertFromMIFable: Design Jxfr_XForm does not hold titleList "
                               "(Jmif_String) and xFormList (Jmif_MIFObject) as expected");
    }
}

} // namespace
} // namespace jxfrtest
