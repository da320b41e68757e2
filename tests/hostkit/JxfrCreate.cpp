// Constructors, titles, copy, release and read access of transforms.
#include <cmath>
#include <limits>

#include "JxfrFixture.h"

namespace jxfrtest {
namespace {

// Drives the life of a transform through its public calls: build it, add titles, copy or chain it,
// read it back and release it. Handles come from the fixture's helpers or straight from a
// constructor, and the read calls then show what the transform really stored. Refusals are checked
// through the fixture's shared err slot, which must be empty before the next call, so each
// expected report is taken out as soon as it has been checked. Several tests keep a second pointer
// to a released handle, because the fixture's Free clears the variable it is given.
const double s_three[3] = {0, 1, 0};

TEST_F(Jxfr, EachConstructorKeepsItsKindOrderAndCoefficients)
{
    jxfr_XForm* affine = Affine({1, 2, 3, 4, 5, 6});
    jxfr_XForm* projective = Projective({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The arrays are forward x, forward y, inverse x and inverse y. Order 2 has (2+1)*(2+2)/2 = 6
    // terms per axis, and one set is read back as the 6 x values followed by the 6 y values, 12 in
    // all. The distinct values and signs make a swapped axis or set show up.
    jxfr_XForm* poly =
        Polynomial(2, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {-1, -2, -3, -4, -5, -6}, {-7, -8, -9, -10, -11, -12});
    jxfr_XForm* noInverse = Polynomial(1, {1, 2, 3}, {4, 5, 6});
    // Counted against the baseline, so the check does not depend on the live count starting at
    // zero.
    EXPECT_EQ(jtst_Live(JTST_XFORMS), Baseline()[JTST_XFORMS] + 4);

    EXPECT_EQ(jxfr_XFormStepCount(affine), 1);
    EXPECT_EQ(jxfr_XFormStepKind(affine, 0), JXFR_STEP_AFFINE);
    EXPECT_EQ(jxfr_XFormStepOrder(affine, 0), 1);
    EXPECT_EQ(Coefficients(affine, 0, 0), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // An affine step has no set 1. The helper turns the null answer into an empty vector.
    EXPECT_EQ(Coefficients(affine, 0, 1), std::vector<double>{});

    EXPECT_EQ(jxfr_XFormStepKind(projective, 0), JXFR_STEP_PROJECTIVE);
    EXPECT_EQ(jxfr_XFormStepOrder(projective, 0), 1);
    EXPECT_EQ(Coefficients(projective, 0, 0), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    EXPECT_EQ(jxfr_XFormStepKind(poly, 0), JXFR_STEP_POLYNOMIAL);
    EXPECT_EQ(jxfr_XFormStepOrder(poly, 0), 2);
    EXPECT_EQ(Coefficients(poly, 0, 0), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(Coefficients(poly, 0, 1), (std::vector<double>{-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12}));

    EXPECT_EQ(Coefficients(noInverse, 0, 0), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // Starts at -1 so that the 0 expected below proves the call wrote the count even though it
    // returned null.
    int32_t count = -1;
    EXPECT_EQ(jxfr_XFormStepCoefficients(noInverse, 0, 1, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(jxfr_XFormTitleCount(affine), 0);
    EXPECT_EQ(jxfr_XFormTitle(affine, 0), nullptr);

    Free(affine);
    Free(projective);
    Free(poly);
    Free(noInverse);
}

TEST_F(Jxfr, ConstructorsCopyTheCallersArrays)
{
    double c[6] = {1, 0, 0, 0, 1, 0};
    // Order 3 has (3+1)*(3+2)/2 = 10 terms per axis, which is why set 0 is expected to hold 20
    // values below.
    double fx[10] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    double fy[10] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    jxfr_XForm* affine = jxfr_AffineCreate(c, &err);
    jxfr_XForm* poly = jxfr_PolynomialCreate(3, fx, fy, nullptr, nullptr, &err);
    ASSERT_EQ(err, nullptr);
    // Changing the arrays after the calls tells a copy from a kept pointer: a transform that still
    // pointed here would read back 99.
    c[2] = 99;
    fx[0] = 99;
    EXPECT_EQ(Coefficients(affine, 0, 0), (std::vector<double>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(Coefficients(poly, 0, 0).size(), 20u);
    EXPECT_EQ(Coefficients(poly, 0, 0)[0], 0.0);
    EXPECT_EQ(jxfr_XFormStepOrder(poly, 0), 3);
    Free(affine);
    Free(poly);
}

TEST_F(Jxfr, BadConstructorCallsAreAnsweredByReports)
{
    struct Case {
        const char* label;
        // The error slot is a parameter so that one row can run twice, with a slot and without.
        // The lambdas capture nothing and so convert to this plain function pointer.
        jxfr_XForm* (*call)(Jerr_ErrorReport**);
        const char* report;
    };
    // The rows with a bad order pass the three-element array on purpose. Order 4 would need 15
    // values per axis, so the order has to be refused before any coefficient is read, or the call
    // would run past the end of the array.
    const Case cases[] = {
        {"affine null", [](Jerr_ErrorReport** e) { return jxfr_AffineCreate(nullptr, e); },
         "jxfr_XFormCreate: Affine coefficients are null"},
        {"projective null", [](Jerr_ErrorReport** e) { return jxfr_ProjectiveCreate(nullptr, e); },
         "jxfr_XFormCreate: Projective coefficients are null"},
        {"order 0",
         [](Jerr_ErrorReport** e) { return jxfr_PolynomialCreate(0, s_three, s_three, nullptr, nullptr, e); },
         "jxfr_XFormCreate: Polynomial order 0 is outside 1 to 3"},
        {"order 4",
         [](Jerr_ErrorReport** e) { return jxfr_PolynomialCreate(4, s_three, s_three, nullptr, nullptr, e); },
         "jxfr_XFormCreate: Polynomial order 4 is outside 1 to 3"},
        {"order -1",
         [](Jerr_ErrorReport** e) { return jxfr_PolynomialCreate(-1, s_three, s_three, nullptr, nullptr, e); },
         "jxfr_XFormCreate: Polynomial order -1 is outside 1 to 3"},
        {"forward x null",
         [](Jerr_ErrorReport** e) { return jxfr_PolynomialCreate(1, nullptr, s_three, nullptr, nullptr, e); },
         "jxfr_XFormCreate: Forward coefficients are null"},
        {"forward y null",
         [](Jerr_ErrorReport** e) { return jxfr_PolynomialCreate(1, s_three, nullptr, nullptr, nullptr, e); },
         "jxfr_XFormCreate: Forward coefficients are null"},
        {"inverse x only",
         [](Jerr_ErrorReport** e) { return jxfr_PolynomialCreate(1, s_three, s_three, s_three, nullptr, e); },
         "jxfr_XFormCreate: Inverse coefficients must be both given or both null"},
        {"inverse y only",
         [](Jerr_ErrorReport** e) { return jxfr_PolynomialCreate(1, s_three, s_three, nullptr, s_three, e); },
         "jxfr_XFormCreate: Inverse coefficients must be both given or both null"},
        {"chain count 0", [](Jerr_ErrorReport** e) { return jxfr_ChainCreate(0, nullptr, e); },
         "jxfr_XFormCreate: Chain count 0 is below 1"},
        {"chain null array", [](Jerr_ErrorReport** e) { return jxfr_ChainCreate(2, nullptr, e); },
         "jxfr_XFormCreate: Chain transforms are null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.call(&err), nullptr);
        // Also empties err, so the next row starts without a report and cannot find this one
        // beneath its own.
        ExpectOnlyReport(&err, c.report);
        // Without an error argument the call fails the same way and leaves nothing behind.
        EXPECT_EQ(c.call(nullptr), nullptr);
    }
}

TEST_F(Jxfr, ChainCopiesStepsAndTitlesInOrderAndRefusesNullOrDeadElements)
{
    jxfr_XForm* a = Affine({2, 0, 1, 0, 2, 1});
    jxfr_XForm* b = Projective({1, 0, 0, 0, 1, 0, 0, 0, 1});
    jxfr_XForm* c = Polynomial(1, {0, 1, 0}, {0, 0, 1});
    ASSERT_EQ(jxfr_XFormAddTitle(a, u"first", &err), 0);
    ASSERT_EQ(jxfr_XFormAddTitle(c, u"third", &err), 0);
    // An empty title is valid and keeps its own place in the list; only a null title is refused.
    ASSERT_EQ(jxfr_XFormAddTitle(c, u"", &err), 0);
    ASSERT_EQ(err, nullptr);

    // The same handle may appear more than once. Each appearance adds its steps and titles again:
    // 1 from a, 0 from b, 2 from c and 1 from a make the 4 titles expected below.
    const jxfr_XForm* parts[] = {a, b, c, a};
    jxfr_XForm* chain = jxfr_ChainCreate(4, parts, &err);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(jxfr_XFormStepCount(chain), 4);
    EXPECT_EQ(jxfr_XFormStepKind(chain, 0), JXFR_STEP_AFFINE);
    EXPECT_EQ(jxfr_XFormStepKind(chain, 1), JXFR_STEP_PROJECTIVE);
    EXPECT_EQ(jxfr_XFormStepKind(chain, 2), JXFR_STEP_POLYNOMIAL);
    EXPECT_EQ(jxfr_XFormStepKind(chain, 3), JXFR_STEP_AFFINE);
    EXPECT_EQ(Coefficients(chain, 3, 0), (std::vector<double>{2, 0, 1, 0, 2, 1}));
    ASSERT_EQ(jxfr_XFormTitleCount(chain), 4);
    EXPECT_EQ(Utf8(jxfr_XFormTitle(chain, 0)), "first");
    EXPECT_EQ(Utf8(jxfr_XFormTitle(chain, 1)), "third");
    EXPECT_EQ(Utf8(jxfr_XFormTitle(chain, 2)), "");
    EXPECT_EQ(Utf8(jxfr_XFormTitle(chain, 3)), "first");
    EXPECT_EQ(jxfr_XFormTitle(chain, 4), nullptr);
    EXPECT_EQ(jxfr_XFormTitle(chain, -1), nullptr);

    // The position in the report counts from 0, so the null second element is named as transform
    // 1.
    const jxfr_XForm* withNull[] = {a, nullptr};
    EXPECT_EQ(jxfr_ChainCreate(2, withNull, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormCreate: Chain transform 1 is null");

    Free(b);
    // Free has set b to null, but parts[1] still holds the old address, which gives a dead handle
    // instead of a null one. No transform may be created between the release and this call, since
    // a new one could be given the same address and make the handle live again.
    const jxfr_XForm* withDead[] = {a, c, parts[1]};
    EXPECT_EQ(jxfr_ChainCreate(3, withDead, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormCreate: Chain transform 2 is not a live transform");

    Free(a);
    Free(c);
    Free(chain);
}

TEST_F(Jxfr, TitlesAreCopiedAppendedAndCheckedForNull)
{
    jxfr_XForm* x = Affine({1, 0, 0, 0, 1, 0});
    Jtxt_Char title[] = u"map grid";
    EXPECT_EQ(jxfr_XFormAddTitle(x, title, &err), 0);
    // Writes to the caller's buffer after the call. The title must still read "map grid" with a
    // small m.
    title[0] = u'M';
    EXPECT_EQ(jxfr_XFormAddTitle(x, u"\u00e9t\u00e9", &err), 0);
    ASSERT_EQ(err, nullptr);
    ASSERT_EQ(jxfr_XFormTitleCount(x), 2);
    EXPECT_EQ(Utf8(jxfr_XFormTitle(x, 0)), "map grid");
    EXPECT_EQ(Utf8(jxfr_XFormTitle(x, 1)), "\u00e9t\u00e9");

    EXPECT_EQ(jxfr_XFormAddTitle(x, nullptr, &err), -1);
    ExpectOnlyReport(&err, "jxfr_XFormAddTitle: Title is null");
    EXPECT_EQ(jxfr_XFormAddTitle(nullptr, u"t", &err), -1);
    ExpectOnlyReport(&err, "jxfr_XFormAddTitle: Transform is null");
    // Neither refused call may have added anything, so the count is still the 2 from above.
    EXPECT_EQ(jxfr_XFormTitleCount(x), 2);
    Free(x);
}

TEST_F(Jxfr, CopyIsIndependentAndKeepsTitles)
{
    jxfr_XForm* x = Polynomial(1, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    ASSERT_EQ(jxfr_XFormAddTitle(x, u"one", &err), 0);
    jxfr_XForm* copy = jxfr_XFormCopy(x, nullptr, &err);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(err, nullptr);
    EXPECT_NE(copy, x);
    EXPECT_EQ(jtst_Live(JTST_XFORMS), Baseline()[JTST_XFORMS] + 2);
    // Compared before the titles differ, so this says nothing about whether titles count towards
    // sameness.
    EXPECT_EQ(jxfr_XFormIsSame(x, copy, &err), 1);
    ASSERT_EQ(jxfr_XFormAddTitle(copy, u"two", &err), 0);
    EXPECT_EQ(jxfr_XFormTitleCount(x), 1);
    EXPECT_EQ(jxfr_XFormTitleCount(copy), 2);
    EXPECT_EQ(Utf8(jxfr_XFormTitle(copy, 0)), "one");
    Free(x);
    // The copy outlives its original.
    EXPECT_EQ(Coefficients(copy, 0, 1), (std::vector<double>{7, 8, 9, 10, 11, 12}));
    Free(copy);
}

TEST_F(Jxfr, CopyRefusesNullDeadAndAnInto)
{
    jxfr_XForm* x = Affine({1, 0, 0, 0, 1, 0});
    jxfr_XForm* other = Affine({1, 0, 0, 0, 1, 0});
    EXPECT_EQ(jxfr_XFormCopy(nullptr, nullptr, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormCopy: Transform is null");
    // The target is refused although it is a live transform; the other calls here pass null for
    // it.
    EXPECT_EQ(jxfr_XFormCopy(x, other, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormCopy: The copy target must be null");
    // Keeps the address, because Free sets other to null and a null handle would get a different
    // report.
    jxfr_XForm* dead = other;
    Free(other);
    EXPECT_EQ(jxfr_XFormCopy(dead, nullptr, &err), nullptr);
    ExpectOnlyReport(&err, "jxfr_XFormCopy: Transform is not a live transform");
    // Just x is left: other was released, and none of the three refused copies left a transform
    // behind.
    EXPECT_EQ(jtst_Live(JTST_XFORMS), Baseline()[JTST_XFORMS] + 1);
    Free(x);
}

TEST_F(Jxfr, FreeAcceptsNullAndRefusesWhatIsNotLiveWithASingleReport)
{
    jxfr_XFormFree(nullptr, &err);
    EXPECT_EQ(err, nullptr);
    // Covers a valid pointer to a null handle, as opposed to the null pointer passed above.
    jxfr_XForm* none = nullptr;
    jxfr_XFormFree(&none, &err);
    EXPECT_EQ(err, nullptr);
    jxfr_XFormFree(nullptr, nullptr);

    jxfr_XForm* x = Affine({1, 0, 0, 0, 1, 0});
    ASSERT_EQ(jxfr_XFormAddTitle(x, u"kept until free", &err), 0);
    jxfr_XForm* stale = x;
    Free(x);
    // Taken right before the bad release, so that the difference belongs to that one call.
    const int64_t misuses = jtst_Live(JTST_MISUSES);
    jxfr_XFormFree(&stale, &err);
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + 1);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(Describe(err), "jxfr_XFormFree: Not a live transform");
    EXPECT_EQ(jerr_ErrorReportEarlier(err), nullptr);
    // The report is one plain heap block.
    jmsc_HeapFree(err);
    // jmsc_HeapFree gets the pointer by value and cannot clear err. Left as it was, TearDown would
    // describe and delete a report that is already gone.
    err = nullptr;
}

TEST_F(Jxfr, ReadAccessAnswersZeroOrNullOutOfRange)
{
    jxfr_XForm* x = Affine({1, 0, 0, 0, 1, 0});
    // Any value but 0 will do, so that the 0 checked after the first refused read is known to come
    // from the call.
    int32_t count = 7;
    EXPECT_EQ(jxfr_XFormStepCount(nullptr), 0);
    EXPECT_EQ(jxfr_XFormStepKind(x, 1), 0);
    EXPECT_EQ(jxfr_XFormStepKind(x, -1), 0);
    EXPECT_EQ(jxfr_XFormStepOrder(x, 1), 0);
    EXPECT_EQ(jxfr_XFormStepCoefficients(x, 1, 0, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(jxfr_XFormStepCoefficients(x, 0, 2, &count), nullptr);
    EXPECT_EQ(jxfr_XFormStepCoefficients(nullptr, 0, 0, &count), nullptr);
    // The count argument is optional; a null one does not stop a valid read.
    EXPECT_NE(jxfr_XFormStepCoefficients(x, 0, 0, nullptr), nullptr);
    EXPECT_EQ(jxfr_XFormTitleCount(nullptr), 0);
    EXPECT_EQ(jxfr_XFormTitle(nullptr, 0), nullptr);
    Free(x);
}

} // namespace
} // namespace jxfrtest
