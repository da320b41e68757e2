// Persisting transforms as "Jxfr_XForm" objects and reading them back.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "hostkit/jmif.h"
#include "hostkit/jmsc.h"
#include "JxfrFixture.h"

namespace jxfrtest {
namespace {

// The two pointers belong together. The object can be freed only through the design that describes
// it, so keep both until Release has run. Write fills the pair, and jmif_ObjectDecode can fill it
// too.
struct Persisted {
    unsigned char* object = nullptr; // owned
    JMIF_DESIGN* design = nullptr;   // owned
};

// Borrowed pointers into a persisted object, valid until that object is released. Writes through
// the view change the object itself, which is how the corruption cases damage it.
struct ElementsView {
    Jmif_List* titles;
    Jmif_List* steps;
    // The cast comes before the addition, so i counts whole elements and not bytes. Neither
    // accessor checks i against count.
    Jmif_String* title(int i) const { return reinterpret_cast<Jmif_String*>(titles->elements) + i; }
    Jmif_MIFObject* step(int i) const { return reinterpret_cast<Jmif_MIFObject*>(steps->elements) + i; }
};

std::u16string TextOf(const Jmif_Text& t)
{
    // Null chars give an empty string whatever the length says, since building a string from a
    // null pointer would be undefined. The length is otherwise taken as it is, so a negative one
    // would turn into a huge size.
    return t.chars == nullptr ? std::u16string() : std::u16string(t.chars, static_cast<std::size_t>(t.length));
}

// Builds a double from its exact bit pattern. Copying the bytes keeps a NaN payload that no
// numeric literal could express, and avoids reading the integer through a pointer of another type.
double Bits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The helpers and the tests report through the same err. A test that provokes a report hands &err
// to ExpectOnlyReport before it uses err again, because Write and Release expect err to be null
// after their calls.
class JxfrPersist : public Jxfr {
public:
    // The caller owns the returned pair and passes it to Release. The transform is only read and
    // stays with the caller.
    Persisted Write(const jxfr_XForm* x)
    {
        Persisted p;
        jxfr_XFormConvertToMIFable(x, &p.object, &p.design, &err);
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. After a failure the caller therefore still gets the pair,
        // possibly with null pointers.
        EXPECT_EQ(err, nullptr) << Describe(err);
        EXPECT_NE(p.object, nullptr);
        EXPECT_NE(p.design, nullptr);
        return p;
    }
    void Release(Persisted& p)
    {
        // The object goes first because freeing it needs the design to find the texts, lists and
        // contents nested in it. Any count, length or pointer a test has damaged must be
        // consistent again by now.
        jmif_ObjectFree(&p.object, p.design, &err);
        EXPECT_EQ(err, nullptr) << Describe(err);
        jmif_DesignDestroy(p.design);
        p.design = nullptr;
    }
    static ElementsView View(unsigned char* object)
    {
        // The titles list sits at offset 0 and the steps list at offset 16, the order in which the
        // writer lays them out. The layout test checks that offset. A design with the lists in
        // another order cannot be viewed this way.
        return {reinterpret_cast<Jmif_List*>(object), reinterpret_cast<Jmif_List*>(object + 16)};
    }
    // Every step's coefficient sets and every title agree bit for bit.
    void ExpectIdentical(const jxfr_XForm* a, const jxfr_XForm* b)
    {
        // The loop below takes its bounds from a, so unequal counts must stop here before b is
        // asked for a step it lacks. ASSERT leaves only this helper; the calling test goes on and
        // still frees its objects.
        ASSERT_EQ(jxfr_XFormStepCount(a), jxfr_XFormStepCount(b));
        for (int32_t s = 0; s < jxfr_XFormStepCount(a); ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(jxfr_XFormStepKind(a, s), jxfr_XFormStepKind(b, s));
            EXPECT_EQ(jxfr_XFormStepOrder(a, s), jxfr_XFormStepOrder(b, s));
            // Both coefficient sets of a step are compared. A set may be empty, and the size check
            // then requires it to be empty on both sides.
            for (int32_t set = 0; set < 2; ++set) {
                const std::vector<double> ca = Coefficients(a, s, set);
                const std::vector<double> cb = Coefficients(b, s, set);
                ASSERT_EQ(ca.size(), cb.size()) << "set " << set;
                // An empty vector may return a null data pointer, which memcmp must not be given
                // even for zero bytes.
                if (!ca.empty()) {
                    // Comparing bytes is stricter than ==, which would fail for two identical NaNs
                    // and would let -0.0 pass for 0.0.
                    EXPECT_EQ(std::memcmp(ca.data(), cb.data(), ca.size() * sizeof(double)), 0) << "set " << set;
                }
            }
        }
        ASSERT_EQ(jxfr_XFormTitleCount(a), jxfr_XFormTitleCount(b));
        for (int32_t i = 0; i < jxfr_XFormTitleCount(a); ++i) {
            // The strings are built so that the characters are compared, not the addresses of the
            // two titles.
            EXPECT_EQ(std::u16string(jxfr_XFormTitle(a, i)), std::u16string(jxfr_XFormTitle(b, i))) << "title " << i;
        }
    }
    // Writes x, reads it back and compares the two. Both temporary results are freed here, while x
    // stays with the caller.
    void ExpectRoundTrip(const jxfr_XForm* x)
    {
        Persisted p = Write(x);
        jxfr_XForm* back = jxfr_XFormConvertFromMIFable(p.object, p.design, &err);
        ASSERT_NE(back, nullptr) << Describe(err);
        EXPECT_EQ(err, nullptr) << Describe(err);
        ExpectIdentical(x, back);
        Free(back);
        Release(p);
    }
    // Adds the titles in the given order and returns the same transform, so that a creating call
    // can be wrapped in it. No new object is made, and the caller still frees x once.
    jxfr_XForm* Titled(jxfr_XForm* x, std::initializer_list<const Jtxt_Char*> titles)
    {
        for (const Jtxt_Char* t : titles) {
            EXPECT_EQ(jxfr_XFormAddTitle(x, t, &err), 0);
        }
        return x;
    }
};

TEST_F(JxfrPersist, EveryKindRoundTripsBitForBit)
{
    // A quiet NaN with payload 0x123. Any NaN would do for arithmetic, but only a bitwise copy
    // keeps the payload.
    const double nan1 = Bits(0x7ff8000000000123ull);
    const double nan2 = Bits(0xfff4000000000001ull); // signalling payload, sign bit set
    // The smallest positive subnormal, which would become zero if subnormals were flushed on the
    // way.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    // An order n polynomial has (n + 1)(n + 2) / 2 coefficients for each axis: 3, 6 and 10 for
    // orders 1, 2 and 3. Each order appears with two coefficient lists and again with four, since
    // the longer form has a layout of its own.
    std::vector<jxfr_XForm*> cases = {
        Affine({1.5, -0.0, 1e300, nan1, tiny, -inf}),
        Projective({1, 2, 3, 4, 5, 6, 7, 8, nan2}),
        Polynomial(1, {1, 2, 3}, {4, 5, 6}),
        Polynomial(1, {1, 2, 3}, {4, 5, 6}, {-1, -2, -3}, {-4, -5, -6}),
        Polynomial(2, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}),
        Polynomial(2, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
                   {0.7, 0.8, 0.9, 1.0, 1.1, -0.0}),
        Polynomial(3, std::vector<double>(10, 0.3), std::vector<double>(10, -0.7)),
        Polynomial(3, std::vector<double>(10, 0.3), std::vector<double>(10, -0.7), std::vector<double>(10, nan1),
                   std::vector<double>(10, 1e-310)),
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectRoundTrip(cases[i]);
    }
    // The chain call takes an array of pointers to const, and an array of plain pointers does not
    // convert to that implicitly. The original vector is kept for freeing the parts.
    std::vector<const jxfr_XForm*> parts(cases.begin(), cases.end());
    jxfr_XForm* chain = jxfr_ChainCreate(static_cast<int32_t>(parts.size()), parts.data(), &err);
    ASSERT_EQ(err, nullptr);
    // The empty title must survive as a title of its own, so three must come back and not two. The
    // last one checks characters outside ASCII.
    Titled(chain, {u"survey 2019", u"", u"\u6e2c\u91cf"});
    ExpectRoundTrip(chain);
    Free(chain);
    // The parts are still owned here after the chain was made from them, and are freed separately
    // from it.
    for (jxfr_XForm* x : cases) {
        Free(x);
    }
}

// The two lists are independent, so neither count may be used for the other. The three chains have
// 3 steps with 2 titles, 2 steps with 3 titles, and 2 steps with no title.
TEST_F(JxfrPersist, UnequalNumbersOfTitlesAndStepsRoundTrip)
{
    jxfr_XForm* a = Affine({2, 0, 1, 0, 2, 1});
    jxfr_XForm* h = Projective({1, 0, 0, 0, 1, 0, 0.5, 0, 1});
    const jxfr_XForm* three[] = {a, h, a};
    const jxfr_XForm* two[] = {h, a};
    jxfr_XForm* threeSteps = Titled(jxfr_ChainCreate(3, three, &err), {u"one", u"two"});
    jxfr_XForm* twoSteps = Titled(jxfr_ChainCreate(2, two, &err), {u"one", u"two", u"three"});
    jxfr_XForm* untitled = jxfr_ChainCreate(2, two, &err);
    ASSERT_EQ(err, nullptr);
    for (jxfr_XForm* x : {threeSteps, twoSteps, untitled}) {
        // The title counts 2, 3 and 0 differ, so the trace tells which chain failed.
        SCOPED_TRACE(jxfr_XFormTitleCount(x));
        Persisted p = Write(x);
        ElementsView v = View(p.object);
        EXPECT_EQ(v.titles->count, jxfr_XFormTitleCount(x));
        EXPECT_EQ(v.steps->count, jxfr_XFormStepCount(x));
        Release(p);
        ExpectRoundTrip(x);
    }
    for (jxfr_XForm* x : {a, h, threeSteps, twoSteps, untitled}) {
        Free(x);
    }
}

// Pins the stored form itself: names, offsets, sizes, dictionary texts and bytes. A round trip
// alone would still pass if writer and reader changed together, but objects stored earlier would
// no longer match.
TEST_F(JxfrPersist, ObjectIsLaidOutAsJxfrXFormWithOneSelfDescribingObjectPerStep)
{
    // The values are chosen for the byte checks below. Coefficient 1 is 2.0 and starts at byte 8;
    // coefficient 5 is -0.0 and starts at byte 40.
    jxfr_XForm* a = Affine({1, 2, 3, 4, 5, -0.0});
    // This step and the order 2 polynomial below both hold 12 doubles, 96 bytes. Type name and
    // size are equal, so only the dictionary text tells them apart: one has ix and iy entries, the
    // other runs on to x5 and y5.
    jxfr_XForm* p = Polynomial(1, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    jxfr_XForm* q = Polynomial(2, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12});
    const jxfr_XForm* parts[] = {a, p, q};
    jxfr_XForm* chain = Titled(jxfr_ChainCreate(3, parts, &err), {u"title"});
    Persisted out = Write(chain);

    EXPECT_EQ(std::u16string(out.design->name), u"Jxfr_XForm");
    // Two list headers of 16 bytes each, which is why the second item starts at 16.
    EXPECT_EQ(jmif_DesignObjectSize(out.design), 32);
    ASSERT_EQ(jmif_DesignItemCount(out.design), 2);
    EXPECT_EQ(jmif_DesignItemCode(out.design, 0), JMIF_ITEM_LIST);
    EXPECT_EQ(std::u16string(jmif_DesignItemName(out.design, 0)), u"titleList");
    EXPECT_EQ(jmif_DesignItemOffset(out.design, 1), 16);
    EXPECT_EQ(std::u16string(jmif_DesignItemName(out.design, 1)), u"xFormList");
    EXPECT_EQ(std::u16string(jmif_DesignItemDesign(out.design, 0)->name), u"Jmif_String");
    const JMIF_DESIGN* element = jmif_DesignItemDesign(out.design, 1);
    EXPECT_EQ(std::u16string(element->name), u"Jmif_MIFObject");
    EXPECT_EQ(jmif_DesignObjectSize(element), 48);

    ElementsView v = View(out.object);
    ASSERT_EQ(v.titles->count, 1);
    EXPECT_EQ(TextOf(v.title(0)->string), u"title");
    ASSERT_EQ(v.steps->count, 3);
    EXPECT_EQ(TextOf(v.step(0)->type.string), u"Jxfr_AffineStep");
    EXPECT_EQ(TextOf(v.step(0)->MIFDictionary), u"14 c0; 14 c1; 14 c2; 14 c3; 14 c4; 14 c5");
    // Six doubles of 8 bytes. This must hold before the comparisons below, which read as far as
    // the last of the 48 bytes.
    ASSERT_EQ(v.step(0)->MIFObject.size, 48);
    // Little-endian doubles: 2.0 is 0x4000000000000000, -0.0 has only the sign bit.
    const unsigned char* bytes = v.step(0)->MIFObject.bytes;
    const unsigned char two[8] = {0, 0, 0, 0, 0, 0, 0, 0x40};
    const unsigned char negativeZero[8] = {0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(std::memcmp(bytes + 8, two, 8), 0);
    EXPECT_EQ(std::memcmp(bytes + 40, negativeZero, 8), 0);
    EXPECT_EQ(TextOf(v.step(1)->type.string), u"Jxfr_PolynomialStep");
    EXPECT_EQ(TextOf(v.step(1)->MIFDictionary),
              u"14 x0; 14 x1; 14 x2; 14 y0; 14 y1; 14 y2; 14 ix0; 14 ix1; 14 ix2; 14 iy0; 14 iy1; 14 iy2");
    EXPECT_EQ(v.step(1)->MIFObject.size, 96);
    EXPECT_EQ(TextOf(v.step(2)->MIFDictionary),
              u"14 x0; 14 x1; 14 x2; 14 x3; 14 x4; 14 x5; 14 y0; 14 y1; 14 y2; 14 y3; 14 y4; 14 y5");
    EXPECT_EQ(v.step(2)->MIFObject.size, 96);

    Release(out);
    for (jxfr_XForm* x : {a, p, q, chain}) {
        Free(x);
    }
}

// The reader has to accept a design for its names and layout, not for being the very one the
// writer returned. The second half checks that an encoded and decoded object gives the same
// transform.
TEST_F(JxfrPersist, ReadsThroughADesignOfTheCallersOwnDictionaryAndAfterStorage)
{
    jxfr_XForm* x = Titled(Polynomial(3, std::vector<double>(10, 1.25), std::vector<double>(10, -3)), {u"t"});
    Persisted p = Write(x);

    // The way a model reader hands an element over: its own dictionary, the element in place.
    Jmif_Dictionary* dictionary = jmif_DictionaryCreate(&err);
    // Created first because the next design takes it by pointer for its type item. The closing 0
    // ends the variable argument list.
    JMIF_DESIGN* string = jmif_DesignCreate(dictionary, u"Jmif_String", &err, JMIF_ITEM_TEXT, u"string", 0);
    // The variable is not used later, but the design must be in the dictionary: the xFormList item
    // below refers to its elements by the name Jmif_MIFObject.
    JMIF_DESIGN* mifObject = jmif_DesignCreate(dictionary, u"Jmif_MIFObject", &err, JMIF_ITEM_OBJECT, u"type", string,
                                               JMIF_ITEM_TEXT, u"MIFDictionary", JMIF_ITEM_CONTENTS, u"MIFObject", 0);
    JMIF_DESIGN* design = jmif_DesignCreate(dictionary, u"Jxfr_XForm", &err, JMIF_ITEM_LIST, u"titleList",
                                            u"Jmif_String", JMIF_ITEM_LIST, u"xFormList", u"Jmif_MIFObject", 0);
    ASSERT_EQ(err, nullptr) << Describe(err);
    (void)mifObject;
    // The object comes from Write and the design from the other dictionary, so the two meet here
    // for the first time.
    jxfr_XForm* back = jxfr_XFormConvertFromMIFable(p.object, design, &err);
    ASSERT_NE(back, nullptr) << Describe(err);
    ExpectIdentical(x, back);
    Free(back);
    jmif_DictionaryDestroy(dictionary);

    // Stored and read back as bytes.
    unsigned char* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(jmif_ObjectEncode(p.object, p.design, &bytes, &size, &err), 0) << Describe(err);
    Persisted loaded;
    ASSERT_EQ(jmif_ObjectDecode(bytes, size, &loaded.object, &loaded.design, &err), 0) << Describe(err);
    // The buffer is released before the decoded object is read, so the object must not point into
    // it.
    jmsc_HeapFree(bytes);
    back = jxfr_XFormConvertFromMIFable(loaded.object, loaded.design, &err);
    ASSERT_NE(back, nullptr) << Describe(err);
    ExpectIdentical(x, back);
    Free(back);
    // Decoding made a second object with its own design, which is released apart from the pair
    // that Write returned.
    Release(loaded);
    Release(p);
    Free(x);
}

// Each case damages one thing in a fresh object, expects null and one exact report, then makes the
// object fit to be freed again.
TEST_F(JxfrPersist, CorruptedObjectsAreRejectedBeforeAnythingIsDecoded)
{
    // Frees the old characters and clears the text before setting the new one, so neither the old
    // pointer nor the old length remains. The text stays consistent, which is why cases that use
    // only this need no repair.
    const auto setText = [](Jmif_Text& t, const Jtxt_Char* text) {
        jmsc_HeapFree(t.chars);
        t = Jmif_Text{};
        ASSERT_EQ(jmif_TextSet(&t, text, nullptr), 0);
    };
    struct Case {
        const char* label;
        std::function<void(ElementsView&)> corrupt;
        std::function<void(ElementsView&)> repair; // puts back what ObjectFree must see, if needed
        const char* report;
    };
    // The wrong numbers lie close to the limits where they can: 97 bytes against 96, or (1 << 20)
    // + 1 = 1048577 steps against 1048576. Only two steps exist in the object, so the reader must
    // refuse such a count before it walks the elements.
    const Case cases[] = {
        {"unknown type",
         [&](ElementsView& v) { setText(v.step(1)->type.string, u"Jxfr_BogusStep"); },
         {},
         "jxfr_XFormConvertFromMIFable: Step 1: type \"Jxfr_BogusStep\" is not a step design"},
        {"empty type",
         [&](ElementsView& v) { setText(v.step(0)->type.string, nullptr); },
         {},
         "jxfr_XFormConvertFromMIFable: Step 0: type \"\" is not a step design"},
        {"dictionary text of another kind",
         [&](ElementsView& v) {
             // A well-formed text, but with nine entries, while an affine step has six. The reader
             // must match the text against the named type and not merely parse it.
             setText(v.step(0)->MIFDictionary, u"14 h0; 14 h1; 14 h2; 14 h3; 14 h4; 14 h5; 14 h6; 14 h7; 14 h8");
         },
         {},
         // Long texts are cut short in the message.
         "jxfr_XFormConvertFromMIFable: Step 0: dictionary text \"14 h0; 14 h1; 14 h2; 14 h3; 14 h4; 14 h5; 14 h6; 14 "
         "h7; 14 h...\" "
         "is not a layout of \"Jxfr_AffineStep\""},
        {"truncated dictionary text",
         [&](ElementsView& v) { setText(v.step(1)->MIFDictionary, u"14 x0; 14 x1"); },
         {},
         "jxfr_XFormConvertFromMIFable: Step 1: dictionary text \"14 x0; 14 x1\" is not a layout of "
         "\"Jxfr_PolynomialStep\""},
        {"contents too short", [](ElementsView& v) { v.step(0)->MIFObject.size = 40; },
         [](ElementsView& v) { v.step(0)->MIFObject.size = 48; },
         "jxfr_XFormConvertFromMIFable: Step 0: contents hold 40 bytes where its layout needs 48"},
        {"contents too long", [](ElementsView& v) { v.step(1)->MIFObject.size = 97; },
         [](ElementsView& v) { v.step(1)->MIFObject.size = 96; },
         "jxfr_XFormConvertFromMIFable: Step 1: contents hold 97 bytes where its layout needs 96"},
        {"contents missing",
         [](ElementsView& v) {
             // The size stays at 96 while the bytes become null, and the report counts that as 0
             // bytes. The repair sets the size to 0 to agree with the null pointer.
             jmsc_HeapFree(v.step(1)->MIFObject.bytes);
             v.step(1)->MIFObject.bytes = nullptr;
         },
         [](ElementsView& v) { v.step(1)->MIFObject.size = 0; },
         "jxfr_XFormConvertFromMIFable: Step 1: contents hold 0 bytes where its layout needs 96"},
        {"type text without characters",
         [](ElementsView& v) {
             // The name has 19 characters, so the text now claims 1019 with none behind them. That
             // is reported as malformed, whereas a text set to null is reported as an empty type.
             v.step(1)->type.string.length += 1000;
             jmsc_HeapFree(v.step(1)->type.string.chars);
             v.step(1)->type.string.chars = nullptr;
         },
         [](ElementsView& v) { v.step(1)->type.string.length = 0; },
         "jxfr_XFormConvertFromMIFable: Step 1: the type text is malformed"},
        {"title with a negative length", [](ElementsView& v) { v.title(0)->string.length = -2; },
         [](ElementsView& v) { v.title(0)->string.length = 1; }, "jxfr_XFormConvertFromMIFable: Title 0 is malformed"},
        {"negative title count", [](ElementsView& v) { v.titles->count = -1; },
         [](ElementsView& v) { v.titles->count = 1; },
         "jxfr_XFormConvertFromMIFable: titleList is malformed (count -1)"},
        {"step list without elements",
         [](ElementsView& v) {
             // The elements are not freed here. The loop below saved their address beforehand and
             // puts it back before the release.
             v.steps->count = 5;
             v.steps->elements = nullptr;
         },
         {},
         "jxfr_XFormConvertFromMIFable: xFormList is malformed (count 5)"},
        {"absurd step count", [](ElementsView& v) { v.steps->count = (1 << 20) + 1; },
         [](ElementsView& v) { v.steps->count = 2; },
         "jxfr_XFormConvertFromMIFable: xFormList holds 1048577 steps, more than 1048576"},
        {"absurd title count", [](ElementsView& v) { v.titles->count = INT32_MAX; },
         [](ElementsView& v) { v.titles->count = 1; },
         "jxfr_XFormConvertFromMIFable: titleList holds 2147483647 titles, more than 1048576"},
        {"no step", [](ElementsView& v) { v.steps->count = 0; }, [](ElementsView& v) { v.steps->count = 2; },
         "jxfr_XFormConvertFromMIFable: xFormList holds no step"},
    };
    // The cases depend on this chain: step 0 is affine with 48 bytes, step 1 is a polynomial with
    // 96, and the one title is a single character long. The repairs write these numbers back as
    // constants, so change them together.
    jxfr_XForm* a = Affine({1, 0, 0, 0, 1, 0});
    jxfr_XForm* p = Polynomial(1, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    const jxfr_XForm* parts[] = {a, p};
    jxfr_XForm* chain = Titled(jxfr_ChainCreate(2, parts, &err), {u"t"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Persisted out = Write(chain);
        ElementsView v = View(out.object);
        // Saved before the damage, because one case overwrites the only pointer to the elements.
        unsigned char* steps = v.steps->elements;
        c.corrupt(v);
        EXPECT_EQ(jxfr_XFormConvertFromMIFable(out.object, out.design, &err), nullptr);
        ExpectOnlyReport(&err, c.report);
        // The same damaged object is read again without an error pointer, which must also end in a
        // null result.
        EXPECT_EQ(jxfr_XFormConvertFromMIFable(out.object, out.design, nullptr), nullptr);
        // Cases given {} hold an empty function, and calling that would throw.
        if (c.repair) {
            c.repair(v);
        }
        // Applies to the case that nulled the elements. Without the pointer and the count of 2,
        // the release could not reach the two steps.
        if (v.steps->elements == nullptr) {
            v.steps->elements = steps;
            v.steps->count = 2;
        }
        Release(out);
    }
    for (jxfr_XForm* x : {a, p, chain}) {
        Free(x);
    }
}

// The refusals go from coarse to fine: null arguments, a wrong design name, the right name with
// wrong element designs, and finally a handle that is not a live design.
TEST_F(JxfrPersist, ArgumentsAndDesignsThatAreNotJxfrXFormAreRejected)
{
    jxfr_XForm* x = Affine({1, 0, 0, 0, 1, 0});
    Persisted p = Write(x);

    EXPECT_EQ(jxfr_XFormConvertFromMIFable(nullptr, p.design, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormConvertFromMIFable: Object is null");
    EXPECT_EQ(jxfr_XFormConvertFromMIFable(p.object, nullptr, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormConvertFromMIFable: Design is null");

    Jmif_Dictionary* dictionary = jmif_DictionaryCreate(&err);
    JMIF_DESIGN* string = jmif_DesignCreate(dictionary, u"Jmif_String", &err, JMIF_ITEM_TEXT, u"string", 0);
    JMIF_DESIGN* mifObject = jmif_DesignCreate(dictionary, u"Jmif_MIFObject", &err, JMIF_ITEM_OBJECT, u"type", string,
                                               JMIF_ITEM_TEXT, u"MIFDictionary", JMIF_ITEM_CONTENTS, u"MIFObject", 0);
    JMIF_DESIGN* model =
        jmif_DesignCreate(dictionary, u"Piecewise_Model", &err, JMIF_ITEM_LIST, u"xforms", u"Jmif_String", 0);
    JMIF_DESIGN* lists = jmif_DesignCreate(dictionary, u"Other", &err, JMIF_ITEM_LIST, u"titleList", u"Jmif_MIFObject",
                                           JMIF_ITEM_LIST, u"xFormList", u"Jmif_MIFObject", 0);
    ASSERT_EQ(err, nullptr) << Describe(err);
    (void)mifObject;
    (void)lists;
    EXPECT_EQ(jxfr_XFormConvertFromMIFable(p.object, model, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormConvertFromMIFable: Design \"Piecewise_Model\" is not Jxfr_XForm");
    jmif_DictionaryDestroy(dictionary);

    // A design of the right name whose titles are not Jmif_String elements.
    dictionary = jmif_DictionaryCreate(&err);
    // Both variables are set anew because their old values came from the dictionary just
    // destroyed.
    string = jmif_DesignCreate(dictionary, u"Jmif_String", &err, JMIF_ITEM_TEXT, u"string", 0);
    mifObject = jmif_DesignCreate(dictionary, u"Jmif_MIFObject", &err, JMIF_ITEM_OBJECT, u"type", string,
                                  JMIF_ITEM_TEXT, u"MIFDictionary", JMIF_ITEM_CONTENTS, u"MIFObject", 0);
    // The design name and both list names are right here. Only the element design of titleList
    // differs, so the check has to go one level deeper than names.
    JMIF_DESIGN* wrong = jmif_DesignCreate(dictionary, u"Jxfr_XForm", &err, JMIF_ITEM_LIST, u"titleList",
                                           u"Jmif_MIFObject", JMIF_ITEM_LIST, u"xFormList", u"Jmif_MIFObject", 0);
    ASSERT_EQ(err, nullptr) << Describe(err);
    EXPECT_EQ(jxfr_XFormConvertFromMIFable(p.object, wrong, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormConvertFromMIFable: Design Jxfr_XForm does not hold titleList (Jmif_String) and "
                           "xFormList (Jmif_MIFObject) as expected");
    jmif_DictionaryDestroy(dictionary);

    // A handle that no dictionary or copy made, though it carries the right name.
    JMIF_DESIGN fake{u"Jxfr_XForm", nullptr};
    EXPECT_EQ(jxfr_XFormConvertFromMIFable(p.object, &fake, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormConvertFromMIFable: Design is not a live design");
    Release(p);

    // The writer's own argument checks; the outputs are cleared on every path.
    unsigned char* object = reinterpret_cast<unsigned char*>(this);
    // Any non-null address serves, since the pointers are only compared with null afterwards.
    // Starting from null would not show whether the writer cleared them.
    JMIF_DESIGN* design = reinterpret_cast<JMIF_DESIGN*>(this);
    jxfr_XFormConvertToMIFable(nullptr, &object, &design, &err);
    ExpectOnlyReport(&err, "jxfr_XFormConvertToMIFable: Transform is null");
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(design, nullptr);
    // Either output pointer being null gives the same report, so each is tried on its own.
    jxfr_XFormConvertToMIFable(x, nullptr, &design, &err);
    ExpectOnlyReport(&err, "jxfr_XFormConvertToMIFable: Object or design pointer is null");
    jxfr_XFormConvertToMIFable(x, &object, nullptr, &err);
    ExpectOnlyReport(&err, "jxfr_XFormConvertToMIFable: Object or design pointer is null");
    EXPECT_EQ(object, nullptr);
    Free(x);
}

// The modes differ in what the caller sees: REPORT gives a report along with a result, NULL gives
// no result and no report, and BOTH gives a report without a result.
TEST_F(JxfrPersist, InjectedFaultsOnWritingAndReading)
{
    jxfr_XForm* x = Affine({1, 0, 0, 0, 1, 0});
    for (Jtst_FaultMode mode : {JTST_FAULT_REPORT, JTST_FAULT_NULL, JTST_FAULT_BOTH}) {
        SCOPED_TRACE(mode);
        Persisted p;
        // Stale outputs are cleared on the faulted path too.
        p.object = reinterpret_cast<unsigned char*>(&p);
        p.design = reinterpret_cast<JMIF_DESIGN*>(&p);
        jtst_FailCall(JTST_jxfr_XFormConvertToMIFable, 1, mode);
        jxfr_XFormConvertToMIFable(x, &p.object, &p.design, &err);
        if (mode != JTST_FAULT_NULL) {
            ExpectOnlyReport(&err, "jxfr_XFormConvertToMIFable: injected fault");
        }
        EXPECT_EQ(err, nullptr);
        EXPECT_EQ(p.object != nullptr, mode == JTST_FAULT_REPORT);
        EXPECT_EQ(p.design != nullptr, mode == JTST_FAULT_REPORT);
        // Only REPORT mode yields a real object, which must then be freed. In the other modes both
        // pointers were cleared.
        if (p.object != nullptr) {
            Release(p);
        }

        // Expects a clean write, so the fault armed above must have been used up by the one call
        // it was meant for.
        p = Write(x);
        jtst_FailCall(JTST_jxfr_XFormConvertFromMIFable, 1, mode);
        jxfr_XForm* back = jxfr_XFormConvertFromMIFable(p.object, p.design, &err);
        if (mode != JTST_FAULT_NULL) {
            ExpectOnlyReport(&err, "jxfr_XFormConvertFromMIFable: injected fault");
        }
        EXPECT_EQ(back != nullptr, mode == JTST_FAULT_REPORT);
        // In two of the three modes back is null here, so Free is called with null as well.
        Free(back);
        Release(p);
    }
    Free(x);
}

} // namespace
} // namespace jxfrtest

namespace jxfrtest {
namespace {

// However much work the two calls do inside, the log must hold just two entries. Creating the
// transform happens before the log begins and freeing after it ends, so neither adds to it.
TEST_F(JxfrPersist, WritingAndReadingLogOnlyTheirOwnCalls)
{
    jxfr_XForm* x = Titled(Affine({1, 0, 0, 0, 1, 0}), {u"t"});
    Persisted p;
    jtst_LogBegin();
    jxfr_XFormConvertToMIFable(x, &p.object, &p.design, &err);
    jxfr_XForm* back = jxfr_XFormConvertFromMIFable(p.object, p.design, &err);
    jtst_LogEnd();
    ASSERT_EQ(err, nullptr) << Describe(err);
    // Must hold before the entries are read, since index 1 is used below.
    ASSERT_EQ(jtst_LogSize(), 2);
    EXPECT_EQ(jtst_LogAt(0).op, JTST_jxfr_XFormConvertToMIFable);
    EXPECT_EQ(jtst_LogAt(0).object, x);
    EXPECT_EQ(jtst_LogAt(1).op, JTST_jxfr_XFormConvertFromMIFable);
    EXPECT_EQ(jtst_LogAt(1).object, p.object);
    // The reading entry carries both arguments, the object and its design, while the writing entry
    // is checked for the transform alone.
    EXPECT_EQ(jtst_LogAt(1).other, p.design);
    Free(back);
    Release(p);
    Free(x);
}

} // namespace
} // namespace jxfrtest
