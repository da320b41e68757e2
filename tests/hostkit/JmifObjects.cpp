// Objects laid out by designs: allocation, deep copy and release, and the item helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/jmif.h"
#include "hostkit/jmsc.h"
#include "hostkit/testing.h"
#include "JmifSamples.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Reports.h"

// Two tests ask for far more memory than exists, to see the host refuse it with a report. The
// address sanitizer would stop the program instead of returning null as a heap does.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    // The sanitizer's runtime asks this function for its options at startup. With this one, a
    // request that is too large returns null and the "No memory" path can be tested.
    return "allocator_may_return_null=1";
}
#endif

namespace {

using pwtest::ModelDesigns;
using pwtest::OwnedReport;
using pwtest::ReportMessage;

// Gives each test the six model designs and a way to make filled objects. An object carries no
// description of itself, so copying and freeing need the design it was made with, and objects must
// be released before TearDown destroys the designs.
class JmifObjects : public pwtest::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so tests can use the designs
        // without checking them again.
        ASSERT_TRUE(designs.Make(setup.Location())) << pwtest::DescribeChain(setup.Get());
    }
    void TearDown() override
    {
        // Designs and report are released before the base class finishes. Left to its destructor,
        // the report would still be held during HostFixture::TearDown.
        designs.Destroy();
        setup.Reset();
        HostFixture::TearDown();
    }
    // A filled model object of `pieces` pieces, as a host makes it.
    unsigned char* Model(int32_t pieces, int32_t vertices = 3)
    {
        // The caller owns the object and releases it with jmif_ObjectFree and designs.model. A
        // failed allocation is passed on as null, with its report in setup.
        unsigned char* model = jmif_ObjectAllocate(designs.model, setup.Location());
        if (model != nullptr)
            pwtest::FillModel(model, pieces, vertices, pwtest::AwkwardDoubles());
        return model;
    }
    // Reads the list header at a byte offset taken from the design, without any check. In a model,
    // 0 is xforms, 16 is sourceRegions and 32 is destinationRegions; in an xform, 0 is titleList
    // and 16 is xFormList.
    Jmif_List& ListAt(unsigned char* object, int32_t offset) { return *reinterpret_cast<Jmif_List*>(object + offset); }

    ModelDesigns designs;
    OwnedReport setup;
};

TEST_F(JmifObjects, AllocateGivesAZeroFilledCountedObject)
{
    OwnedReport err;
    unsigned char* model = jmif_ObjectAllocate(designs.model, err.Location());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(jtst_Live(JTST_OBJECTS) - Baseline()[JTST_OBJECTS], 1);
    // 48 is the whole size of Piecewise_Model. All zero bytes mean three lists with count 0 and no
    // array, so a new object can be freed without being filled.
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(model[i], 0) << i;
    // Takes the address of the pointer, so that it can set the caller's pointer to null.
    jmif_ObjectFree(&model, designs.model, err.Location());
    EXPECT_EQ(model, nullptr);
    EXPECT_FALSE(err);
    EXPECT_EQ(jmif_ObjectAllocate(nullptr, err.Location()), nullptr);
    EXPECT_EQ(ReportMessage(err.Get()), "not a live design");
}

TEST_F(JmifObjects, FreeReleasesEveryArrayAHostHungIn)
{
    const int64_t heapBefore = jtst_Live(JTST_HEAP_BLOCKS);
    // Three pieces make 3 + 3 * 9 = 30 heap blocks. The 4 vertices don't enter the sum, because a
    // polygon's vertices share one array. The object itself is counted under JTST_OBJECTS and not
    // as a heap block.
    unsigned char* model = Model(3, 4);
    ASSERT_NE(model, nullptr);
    // Per piece: transform titles (array + 2 texts), embedded objects (array + 2 texts + bytes),
    // and two vertex arrays; plus the three lists of the model.
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS) - heapBefore, 3 + 3 * (3 + 4 + 2));
    OwnedReport err;
    jmif_ObjectFree(&model, designs.model, err.Location());
    EXPECT_EQ(model, nullptr);
    EXPECT_FALSE(err) << pwtest::DescribeChain(err.Get());
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), heapBefore);
    EXPECT_EQ(jtst_Live(JTST_OBJECTS), Baseline()[JTST_OBJECTS]);
}

TEST_F(JmifObjects, CopyIsDeepAndIndependent)
{
    unsigned char* model = Model(2);
    OwnedReport err;
    // Read after the source is filled, so the difference below, 3 + 2 * 9 = 21 blocks, belongs to
    // the copy alone.
    const int64_t heapBefore = jtst_Live(JTST_HEAP_BLOCKS);
    unsigned char* copy = jmif_ObjectCopy(model, designs.model, err.Location());
    ASSERT_NE(copy, nullptr) << pwtest::DescribeChain(err.Get());
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS) - heapBefore, 3 + 2 * (3 + 4 + 2));
    EXPECT_TRUE(pwtest::SameData(model, copy, designs.model));
    // No array is shared.
    for (int32_t offset : {0, 16, 32})
        EXPECT_NE(ListAt(model, offset).elements, ListAt(copy, offset).elements);
    // Goes from the copy's xforms to its first element, then to that element's titleList, whose
    // first entry is a Jmif_String.
    auto* firstTitle = reinterpret_cast<Jmif_String*>(ListAt(ListAt(copy, 0).elements, 0).elements);
    EXPECT_EQ(pwtest::Utf8(firstTitle->string.chars), "piece");
    EXPECT_EQ(firstTitle->string.length, 5);
    // Released in either order.
    jmif_ObjectFree(&model, designs.model, err.Location());
    // The source is already gone, so this read works only on memory that the copy owns: first
    // source region, its vertex list, first vertex.
    auto* vertex = ListAt(ListAt(copy, 16).elements, 0).elements;
    double x;
    // Element arrays are raw bytes, so the double is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&x, vertex, 8);
    // The sign bit is tested because -0.0 == 0.0 is true, so a plain comparison would miss a lost
    // sign.
    EXPECT_TRUE(std::signbit(x)); // the first awkward double is -0.0
    jmif_ObjectFree(&copy, designs.model, err.Location());
    EXPECT_FALSE(err);
}

TEST_F(JmifObjects, CopyOfEmptyListsAndNullTexts)
{
    OwnedReport err;
    unsigned char* model = jmif_ObjectAllocate(designs.model, err.Location());
    // A host may hang in a minimal block for a count of 0.
    ListAt(model, 0).elements = static_cast<unsigned char*>(jmsc_HeapCalloc(0, 32));
    // One zero-filled 16-byte Jpolygon: the outer list has an element, and that element's own
    // vertex list is empty.
    ListAt(model, 16) = Jmif_List{1, 0, static_cast<unsigned char*>(jmsc_HeapCalloc(1, 16))};
    unsigned char* copy = jmif_ObjectCopy(model, designs.model, err.Location());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ListAt(copy, 0).count, 0);
    // The source has a block here in spite of its count of 0. The copy gets no array, so a null
    // array and an empty one both end up as null.
    EXPECT_EQ(ListAt(copy, 0).elements, nullptr);
    EXPECT_EQ(ListAt(copy, 16).count, 1);
    EXPECT_EQ(ListAt(ListAt(copy, 16).elements, 0).elements, nullptr);
    jmif_ObjectFree(&model, designs.model, err.Location());
    jmif_ObjectFree(&copy, designs.model, err.Location());
    EXPECT_FALSE(err);
}

// Damages one vertex list inside a good model. Copying must fail and give back everything it had
// made, while freeing must report the list and still clear the caller's pointer.
TEST_F(JmifObjects, ListsThatCannotBeWalkedAreReportedNotFollowed)
{
    struct Case {
        const char* label;
        Jmif_List broken;
        bool hangArray; // a real heap block as the array
        const char* copyMessage;
        const char* freeMessage;
    };
    const Case cases[] = {
        {"elements but no array",
         {2, 0, nullptr},
         false,
         "list vertexList has 2 elements and no array",
         "list vertexList has 2 elements and no array"},
        {"negative count",
         {-1, 0, nullptr},
         true,
         "list vertexList has a negative count -1",
         "list vertexList has a negative count -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, since the free at the end of the loop uses it up.
        unsigned char* model = Model(1);
        // The vertex list of the first source region, held by reference so that the assignment
        // below changes the model itself.
        auto& polygon = ListAt(ListAt(model, 16).elements, 0);
        // Has to come before the list is overwritten, because the list holds the only pointer to
        // this array.
        jmsc_HeapFree(polygon.elements);
        polygon = c.broken;
        // Done after the assignment, which would otherwise set the array back to null. The
        // negative count is thus tested with a real array behind it.
        if (c.hangArray)
            polygon.elements = static_cast<unsigned char*>(jmsc_HeapCalloc(4, 16));
        OwnedReport err;
        // Read once the damage is done, so that it measures only what the failed copy leaves
        // behind.
        const int64_t heapBefore = jtst_Live(JTST_HEAP_BLOCKS);
        EXPECT_EQ(jmif_ObjectCopy(model, designs.model, err.Location()), nullptr);
        EXPECT_EQ(ReportMessage(err.Get()), c.copyMessage);
        EXPECT_EQ(pwtest::ReportFunction(err.Get()), "jmif_ObjectCopy");
        // What was copied before the problem is released again.
        EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), heapBefore);
        // The one live object is the source. The target that the copy had begun is gone.
        EXPECT_EQ(jtst_Live(JTST_OBJECTS) - Baseline()[JTST_OBJECTS], 1);
        // Clears the copy's report, so that the message checked after the free is the free's own.
        err.Reset();
        jmif_ObjectFree(&model, designs.model, err.Location());
        EXPECT_EQ(model, nullptr);
        EXPECT_EQ(ReportMessage(err.Get()), c.freeMessage);
        EXPECT_EQ(pwtest::ReportFunction(err.Get()), "jmif_ObjectFree");
    }
}

// Puts a bad text or contents item behind a good one. The error must name the item, and the text
// already copied must be released.
TEST_F(JmifObjects, BrokenTextsAndContentsAreReportedByCopy)
{
    struct Case {
        const char* label;
        Jmif_Text text;
        Jmif_Contents contents;
        const char* message;
    };
    // The third row has a null text of length 0, which is valid, so the copy gets past
    // MIFDictionary and stops at MIFObject.
    const Case cases[] = {
        {"text without characters", {nullptr, 3, 0}, {0, nullptr}, "text MIFDictionary has 3 characters and no array"},
        {"negative text length", {nullptr, -2, 0}, {0, nullptr}, "text MIFDictionary has a negative length -2"},
        {"contents without bytes", {nullptr, 0, 0}, {9, nullptr}, "contents MIFObject has 9 bytes and no array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OwnedReport err;
        unsigned char* object = jmif_ObjectAllocate(designs.mifObject, err.Location());
        auto* mif = reinterpret_cast<Jmif_MIFObject*>(object);
        // Gives the object a valid first item, so that a failing copy has a block of its own to
        // clean up.
        ASSERT_EQ(jmif_TextSet(&mif->type.string, u"Affine", err.Location()), 0);
        mif->MIFDictionary = c.text;
        mif->MIFObject = c.contents;
        const int64_t heapBefore = jtst_Live(JTST_HEAP_BLOCKS);
        EXPECT_EQ(jmif_ObjectCopy(object, designs.mifObject, err.Location()), nullptr);
        EXPECT_EQ(ReportMessage(err.Get()), c.message);
        EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), heapBefore);
        // The bad values own no memory, so they can simply be overwritten. With empty items in
        // their place the free finds nothing to report.
        mif->MIFDictionary = Jmif_Text{};
        mif->MIFObject = Jmif_Contents{};
        err.Reset();
        jmif_ObjectFree(&object, designs.mifObject, err.Location());
        EXPECT_FALSE(err);
    }
}

// Each setter stores its own copy and releases the one before. Null input empties the target, and
// bad arguments return -1 with a report.
TEST_F(JmifObjects, TextSetAndContentsSetCopyTheirInput)
{
    OwnedReport err;
    Jmif_Text text{};
    ASSERT_EQ(jmif_TextSet(&text, u"h\u00e9llo", err.Location()), 0);
    // The length counts 16-bit characters without the ending zero: 5 here, although the UTF-8 form
    // takes 6 bytes. The zero stands at index 5.
    EXPECT_EQ(text.length, 5);
    EXPECT_EQ(pwtest::Utf8(text.chars), "h\xc3\xa9llo");
    EXPECT_EQ(text.chars[5], 0);
    // Setting again replaces the earlier copy.
    ASSERT_EQ(jmif_TextSet(&text, u"", err.Location()), 0);
    EXPECT_EQ(text.length, 0);
    // An empty string is kept as an array holding just the ending zero, unlike the null input
    // below, which leaves no array at all.
    ASSERT_NE(text.chars, nullptr);
    EXPECT_EQ(text.chars[0], 0);
    ASSERT_EQ(jmif_TextSet(&text, nullptr, err.Location()), 0);
    EXPECT_EQ(text.chars, nullptr);

    Jmif_Contents contents{};
    // The zero in the middle shows that contents go by their size and don't end at a zero byte.
    const unsigned char bytes[3] = {7, 0, 255};
    ASSERT_EQ(jmif_ContentsSet(&contents, bytes, 3, err.Location()), 0);
    EXPECT_EQ(contents.size, 3);
    EXPECT_EQ(std::memcmp(contents.bytes, bytes, 3), 0);
    EXPECT_NE(contents.bytes, bytes);
    // Null with size 0 is allowed and empties the item, so neither it nor the text needs a free at
    // the end.
    ASSERT_EQ(jmif_ContentsSet(&contents, nullptr, 0, err.Location()), 0);
    EXPECT_EQ(contents.bytes, nullptr);
    EXPECT_FALSE(err);

    // A negative size is refused even with a good pointer, and the next call shows that a null
    // pointer is refused for a positive size.
    EXPECT_EQ(jmif_ContentsSet(&contents, bytes, -1, err.Location()), -1);
    EXPECT_EQ(ReportMessage(err.Get()), "Args");
    err.Reset();
    EXPECT_EQ(jmif_ContentsSet(&contents, nullptr, 4, err.Location()), -1);
    EXPECT_EQ(ReportMessage(err.Get()), "Args");
    err.Reset();
    EXPECT_EQ(jmif_TextSet(nullptr, u"x", err.Location()), -1);
    EXPECT_EQ(pwtest::ReportFunction(err.Get()), "jmif_TextSet");
}

// Checks that both helpers copy characters and bytes into new blocks, by comparing the values and
// then the addresses.
TEST_F(JmifObjects, StringAndEmbeddedObjectCopies)
{
    OwnedReport err;
    Jmif_String source{};
    ASSERT_EQ(jmif_TextSet(&source.string, u"title", err.Location()), 0);
    Jmif_String target{};
    jmif_JmifStringFromJmifString(&target, &source);
    EXPECT_EQ(pwtest::Utf8(target.string.chars), "title");
    EXPECT_NE(target.string.chars, source.string.chars);

    Jmif_MIFObject from{};
    ASSERT_EQ(jmif_TextSet(&from.type.string, u"Polynomial", err.Location()), 0);
    ASSERT_EQ(jmif_TextSet(&from.MIFDictionary, u"14 order", err.Location()), 0);
    // The -0.0 makes the byte comparison below strict, as its bits differ from those of 0.0.
    const double payload[2] = {1.5, -0.0};
    ASSERT_EQ(jmif_ContentsSet(&from.MIFObject, payload, sizeof payload, err.Location()), 0);
    Jmif_MIFObject to{};
    jmif_MIFObjectCopyContents(&to, &from, err.Location());
    EXPECT_FALSE(err);
    EXPECT_EQ(pwtest::Utf8(to.type.string.chars), "Polynomial");
    EXPECT_EQ(pwtest::Utf8(to.MIFDictionary.chars), "14 order");
    // Fatal because the comparison that follows reads 16 bytes from the target.
    ASSERT_EQ(to.MIFObject.size, 16);
    EXPECT_EQ(std::memcmp(to.MIFObject.bytes, payload, 16), 0);
    EXPECT_NE(to.MIFObject.bytes, from.MIFObject.bytes);

    // Released as parts of objects of their designs would be.
    for (Jmif_MIFObject* o : {&from, &to}) {
        // The structures are on the stack and weren't made by jmif_ObjectAllocate, so their heap
        // blocks are freed one by one.
        jmsc_HeapFree(o->type.string.chars);
        jmsc_HeapFree(o->MIFDictionary.chars);
        jmsc_HeapFree(o->MIFObject.bytes);
    }
    jmsc_HeapFree(source.string.chars);
    jmsc_HeapFree(target.string.chars);
}

TEST_F(JmifObjects, EmbeddedObjectCopyLeavesTheTargetEmptyWhenMemoryRunsOut)
{
    OwnedReport err;
    Jmif_MIFObject from{};
    ASSERT_EQ(jmif_TextSet(&from.type.string, u"Affine", err.Location()), 0);
    ASSERT_EQ(jmif_TextSet(&from.MIFDictionary, u"d", err.Location()), 0);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    ASSERT_EQ(jmif_ContentsSet(&from.MIFObject, bytes, 4, err.Location()), 0);
    // Far more bytes than any heap gives: the copy of the contents fails after both texts.
    from.MIFObject.size = INT64_C(1) << 62;
    // Starts out empty, so every pointer that is null at the end was either never set or was
    // cleared after its block was released.
    Jmif_MIFObject to{};
    const int64_t heapBefore = jtst_Live(JTST_HEAP_BLOCKS);
    jmif_MIFObjectCopyContents(&to, &from, err.Location());
    EXPECT_EQ(ReportMessage(err.Get()), "No memory");
    // The copied texts are released and their pointers cleared as well, so the target holds no
    // dangling pointers.
    EXPECT_EQ(to.type.string.chars, nullptr);
    EXPECT_EQ(to.MIFDictionary.chars, nullptr);
    EXPECT_EQ(to.MIFObject.bytes, nullptr);
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), heapBefore);
    jmsc_HeapFree(from.type.string.chars);
    jmsc_HeapFree(from.MIFDictionary.chars);
    jmsc_HeapFree(from.MIFObject.bytes);
}

// Runs five operations in three modes with one shared rule: only JTST_FAULT_REPORT lets the work
// happen, and only JTST_FAULT_NULL leaves no report.
TEST_F(JmifObjects, InjectedFaultsOnEachOperation)
{
    struct Case {
        Jtst_Operation op;
        Jtst_FaultMode mode;
    };
    const Jtst_FaultMode modes[] = {JTST_FAULT_REPORT, JTST_FAULT_NULL, JTST_FAULT_BOTH};
    const Jtst_Operation ops[] = {JTST_jmif_ObjectAllocate, JTST_jmif_ObjectCopy, JTST_jmif_TextSet,
                                  JTST_jmif_ContentsSet, JTST_jmif_MIFObjectCopyContents};
    for (Jtst_Operation op : ops)
        for (Jtst_FaultMode mode : modes) {
            SCOPED_TRACE(std::string(jtst_OperationName(op)) + " mode " + std::to_string(mode));
            const bool works = mode == JTST_FAULT_REPORT;
            const bool reports = mode != JTST_FAULT_NULL;
            OwnedReport err;
            jtst_FailCall(op, 1, mode);
            bool made = false;
            if (op == JTST_jmif_ObjectAllocate || op == JTST_jmif_ObjectCopy) {
                // Making the source doesn't use up the fault, which is armed for jmif_ObjectCopy
                // alone. For jmif_ObjectAllocate no model is made, so the call under test is the
                // first one.
                unsigned char* model = op == JTST_jmif_ObjectCopy ? Model(1) : nullptr;
                unsigned char* result = op == JTST_jmif_ObjectCopy
                                            ? jmif_ObjectCopy(model, designs.model, err.Location())
                                            : jmif_ObjectAllocate(designs.model, err.Location());
                made = result != nullptr;
                // Both pointers may be null here, which the free accepts. It gets no report
                // location, so err keeps only what the tested call left.
                jmif_ObjectFree(&result, designs.model, nullptr);
                jmif_ObjectFree(&model, designs.model, nullptr);
            } else if (op == JTST_jmif_TextSet) {
                Jmif_Text text{};
                made = jmif_TextSet(&text, u"abc", err.Location()) == 0;
                EXPECT_EQ(text.chars != nullptr, works);
                jmsc_HeapFree(text.chars);
            } else if (op == JTST_jmif_ContentsSet) {
                Jmif_Contents contents{};
                made = jmif_ContentsSet(&contents, "abc", 3, err.Location()) == 0;
                EXPECT_EQ(contents.bytes != nullptr, works);
                jmsc_HeapFree(contents.bytes);
            } else {
                Jmif_MIFObject from{};
                // Points at a string literal, which the copy only reads. It isn't heap memory, so
                // from is never freed.
                from.MIFObject = Jmif_Contents{2, reinterpret_cast<unsigned char*>(const_cast<char*>("ab"))};
                Jmif_MIFObject to{};
                jmif_MIFObjectCopyContents(&to, &from, err.Location());
                // The function returns nothing, so the target's bytes are the only sign that the
                // copy was made.
                made = to.MIFObject.bytes != nullptr;
                jmsc_HeapFree(to.MIFObject.bytes);
            }
            EXPECT_EQ(made, works);
            EXPECT_EQ(static_cast<bool>(err), reports);
            if (reports) {
                EXPECT_EQ(pwtest::ReportFunction(err.Get()), jtst_OperationName(op));
                EXPECT_EQ(ReportMessage(err.Get()), "injected fault");
            }
            EXPECT_EQ(jtst_PendingFaults(), 0);
        }
}

TEST_F(JmifObjects, StringCopySkipsItsWorkUnderAnInjectedFault)
{
    OwnedReport err;
    Jmif_String source{};
    ASSERT_EQ(jmif_TextSet(&source.string, u"t", err.Location()), 0);
    Jmif_String target{};
    // This function has neither a result nor a report location, so a fault shows only in a target
    // that stays empty.
    jtst_FailCall(JTST_jmif_JmifStringFromJmifString, 1, JTST_FAULT_NULL);
    jmif_JmifStringFromJmifString(&target, &source);
    EXPECT_EQ(target.string.chars, nullptr);
    jmsc_HeapFree(source.string.chars);
}

TEST_F(JmifObjects, FreeUnderAnInjectedFaultStillReleasesEverything)
{
    for (Jtst_FaultMode mode : {JTST_FAULT_REPORT, JTST_FAULT_NULL, JTST_FAULT_BOTH}) {
        SCOPED_TRACE(mode);
        unsigned char* model = Model(2);
        OwnedReport err;
        // Armed after the model is filled, so it strikes the free below.
        jtst_FailCall(JTST_jmif_ObjectFree, 1, mode);
        jmif_ObjectFree(&model, designs.model, err.Location());
        // Null in all three modes, even where the report says that the call failed, so a caller
        // must not try to free the object again.
        EXPECT_EQ(model, nullptr);
        EXPECT_EQ(static_cast<bool>(err), mode != JTST_FAULT_NULL);
        err.Reset();
        EXPECT_EQ(jtst_Live(JTST_OBJECTS), Baseline()[JTST_OBJECTS]);
        EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), Baseline()[JTST_HEAP_BLOCKS]);
    }
}

TEST_F(JmifObjects, CopyRunsOutOfMemoryPartWayAndReleasesWhatItCopied)
{
    unsigned char* model = Model(2);
    // An embedded object's contents far larger than any heap gives: every copy fails at it,
    // after the lists, titles and texts before it were copied.
    auto* mif = reinterpret_cast<Jmif_MIFObject*>(ListAt(ListAt(model, 0).elements + 32, 16).elements);
    // An xform is 32 bytes, so elements + 32 is the second piece, and offset 16 in it is the list
    // of embedded objects. The first piece's transform is therefore complete when the copy fails.
    const int64_t realSize = mif->MIFObject.size;
    mif->MIFObject.size = INT64_C(1) << 62;
    OwnedReport err;
    const int64_t heapBefore = jtst_Live(JTST_HEAP_BLOCKS);
    EXPECT_EQ(jmif_ObjectCopy(model, designs.model, err.Location()), nullptr);
    EXPECT_EQ(ReportMessage(err.Get()), "No memory");
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), heapBefore);
    // Only the source is left; the unfinished copy was released as an object too, not just its
    // arrays.
    EXPECT_EQ(jtst_Live(JTST_OBJECTS) - Baseline()[JTST_OBJECTS], 1);
    // Puts the true size back, so that the model describes the block it really has when it is
    // freed.
    mif->MIFObject.size = realSize;
    jmif_ObjectFree(&model, designs.model, nullptr);
}

TEST_F(JmifObjects, FreeAcceptsNullAndLogsTheObject)
{
    OwnedReport err;
    // Both forms of nothing are accepted without a report: no address at all, and the address of a
    // null pointer.
    jmif_ObjectFree(nullptr, designs.model, err.Location());
    unsigned char* none = nullptr;
    jmif_ObjectFree(&none, designs.model, err.Location());
    EXPECT_FALSE(err);
    unsigned char* model = Model(1);
    // Keeps the address for the log check, because the free sets model to null. It is only
    // compared afterwards, never followed.
    unsigned char* seen = model;
    // Created after the two calls with null, so the count of 1 covers the real release alone.
    pwtest::CallLog log;
    jmif_ObjectFree(&model, designs.model, err.Location());
    ASSERT_EQ(log.Size(), 1);
    EXPECT_EQ(jtst_LogAt(0).op, JTST_jmif_ObjectFree);
    EXPECT_EQ(jtst_LogAt(0).object, seen);
    EXPECT_EQ(jtst_LogAt(0).other, designs.model);
}

} // namespace
