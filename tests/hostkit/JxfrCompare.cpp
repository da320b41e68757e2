// Sameness and usability of transforms.
#include <cmath>
#include <functional>
#include <limits>

#include "JxfrFixture.h"

namespace jxfrtest {
namespace {

// Checks how transforms are compared and how an unusable one is reported, mostly through tables of
// cases. The tables hold functions that make transforms, not the transforms themselves, so each
// case builds fresh ones through the fixture and frees them before the next. The tests pass the
// fixture's err to the calls, and it must be null again before the next call for a later check to
// mean anything.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using Maker = std::function<jxfr_XForm*(Jxfr&)>;

// Builds the parts, chains them in the given order and frees the parts before returning, so the
// chain must stand without them. The caller owns the chain. No error location is passed, so a
// failure shows only as a null result, which the tests assert against.
jxfr_XForm* Chain(Jxfr& t, std::initializer_list<Maker> parts)
{
    std::vector<jxfr_XForm*> made;
    for (const Maker& m : parts) {
        made.push_back(m(t));
    }
    std::vector<const jxfr_XForm*> in(made.begin(), made.end());
    jxfr_XForm* chain = jxfr_ChainCreate(static_cast<int32_t>(in.size()), in.data(), nullptr);
    for (jxfr_XForm* x : made) {
        t.Free(x);
    }
    return chain;
}

TEST_F(Jxfr, IsSameComparesKindsOrdersAndCoefficientsAsIeeeDoubles)
{
    const Maker identity = [](Jxfr& t) { return t.Affine({1, 0, 0, 0, 1, 0}); };
    // Differs from the identity by only 1e-300, so a comparison with any practical tolerance would
    // wrongly call the two equal.
    const Maker shifted = [](Jxfr& t) { return t.Affine({1, 0, 1e-300, 0, 1, 0}); };
    const Maker positiveZero = [](Jxfr& t) { return t.Affine({1, 0, 0.0, 0, 1, 0}); };
    // Has -0.0 in both translation coefficients. IEEE comparison treats them as equal to 0.0,
    // where a comparison of bytes would not.
    const Maker negativeZero = [](Jxfr& t) { return t.Affine({1, 0, -0.0, 0, 1, -0.0}); };
    const Maker withNaN = [](Jxfr& t) { return t.Affine({1, 0, kNaN, 0, 1, 0}); };
    const Maker linearPolynomial = [](Jxfr& t) { return t.Polynomial(1, {0, 1, 0}, {0, 0, 1}); };
    const Maker withInverse = [](Jxfr& t) { return t.Polynomial(1, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}); };
    const Maker otherInverse = [](Jxfr& t) { return t.Polynomial(1, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 2}); };
    // The forward coefficients are ordinary and only the inverse set holds a NaN, so this shows
    // that the inverse sets are compared by value too.
    const Maker nanInverse = [](Jxfr& t) { return t.Polynomial(1, {0, 1, 0}, {0, 0, 1}, {kNaN, 1, 0}, {0, 0, 1}); };
    // The second-order terms are all zero, so it maps points as the linear polynomial does; the
    // order alone must tell them apart.
    const Maker quadratic = [](Jxfr& t) { return t.Polynomial(2, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}); };
    const Maker projective = [](Jxfr& t) { return t.Projective({1, 0, 0, 0, 1, 0, 0, 0, 1}); };
    const Maker twoSteps = [=](Jxfr& t) { return Chain(t, {identity, identity}); };
    // This chain and the next have the same two steps in opposite order. Both leave points where
    // they are, so only a comparison step by step can tell them apart.
    const Maker stepsAB = [=](Jxfr& t) { return Chain(t, {identity, projective}); };
    const Maker stepsBA = [=](Jxfr& t) { return Chain(t, {projective, identity}); };
    // Adds a title to an otherwise equal identity, which must not change the answer.
    const Maker titled = [=](Jxfr& t) {
        jxfr_XForm* x = identity(t);
        jxfr_XFormAddTitle(x, u"a title", nullptr);
        return x;
    };

    struct Case {
        const char* label;
        Maker a, b;
        Jmsc_Boolean same;
    };
    const Case cases[] = {
        {"equal affine", identity, identity, 1},
        {"one coefficient differs", identity, shifted, 0},
        {"+0 and -0", positiveZero, negativeZero, 1},
        {"NaN in both", withNaN, withNaN, 0},
        {"affine and the equal linear polynomial", identity, linearPolynomial, 0},
        {"affine and the identity projective", identity, projective, 0},
        {"with and without inverse set", withInverse, linearPolynomial, 0},
        {"without and with inverse set", linearPolynomial, withInverse, 0},
        {"equal inverse sets", withInverse, withInverse, 1},
        {"inverse sets differ", withInverse, otherInverse, 0},
        {"NaN in both inverse sets", nanInverse, nanInverse, 0},
        {"orders differ", linearPolynomial, quadratic, 0},
        {"step counts differ", identity, twoSteps, 0},
        {"equal chains", twoSteps, twoSteps, 1},
        {"step order differs", stepsAB, stepsBA, 0},
        {"titles are not compared", identity, titled, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        jxfr_XForm* a = c.a(*this);
        jxfr_XForm* b = c.b(*this);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(jxfr_XFormIsSame(a, b, &err), c.same);
        // Asked both ways round, since the answer must not depend on which transform comes first.
        EXPECT_EQ(jxfr_XFormIsSame(b, a, &err), c.same);
        // An answer of 0 for two valid transforms is a result and not a failure, so no report may
        // appear.
        EXPECT_EQ(err, nullptr) << Describe(err);
        Free(a);
        Free(b);
    }
}

TEST_F(Jxfr, IsSameAnswersOneForTheSamePointerEvenWithNaN)
{
    // Two separate transforms with a NaN in the same place compare as different, so 1 is possible
    // here only if the equal pointers settle the answer.
    jxfr_XForm* x = Affine({kNaN, 0, 0, 0, 1, 0});
    EXPECT_EQ(jxfr_XFormIsSame(x, x, &err), 1);
    EXPECT_EQ(err, nullptr);
    Free(x);
}

TEST_F(Jxfr, IsSameReportsANullOrDeadArgument)
{
    jxfr_XForm* x = Affine({1, 0, 0, 0, 1, 0});
    jxfr_XForm* dead = Affine({1, 0, 0, 0, 1, 0});
    // Keeps the address for use after the free. No transform may be made between the free and that
    // use, or the address could belong to a live one again.
    jxfr_XForm* stale = dead;
    Free(dead);
    EXPECT_EQ(jxfr_XFormIsSame(nullptr, x, &err), 0);
    ExpectOnlyReport(&err, "jxfr_XFormIsSame: First transform is null");
    EXPECT_EQ(jxfr_XFormIsSame(x, nullptr, &err), 0);
    ExpectOnlyReport(&err, "jxfr_XFormIsSame: Second transform is null");
    // With both arguments null only the first is named, so the arguments are checked in order and
    // the check stops at the first problem.
    EXPECT_EQ(jxfr_XFormIsSame(nullptr, nullptr, &err), 0);
    ExpectOnlyReport(&err, "jxfr_XFormIsSame: First transform is null");
    EXPECT_EQ(jxfr_XFormIsSame(x, stale, &err), 0);
    ExpectOnlyReport(&err, "jxfr_XFormIsSame: Second transform is not a live transform");
    // Without an error location the bad argument must still give 0.
    EXPECT_EQ(jxfr_XFormIsSame(x, nullptr, nullptr), 0);
    Free(x);
}

TEST_F(Jxfr, IsUsableNamesTheFirstProblem)
{
    const Maker good = [](Jxfr& t) { return t.Affine({1, 0, 0, 0, 1, 0}); };
    struct Case {
        const char* label;
        Maker make;
        const char* report; // null when usable
    };
    const Case cases[] = {
        {"affine", good, nullptr},
        {"projective",
         [](Jxfr& t) {
             // The determinant is 3.5 - 2 - 4.5 = -3, so this matrix can be inverted.
             return t.Projective({1, 2, 3, 4, 5, 6, 0.5, 0.25, 1});
         },
         nullptr},
        {"polynomial without inverse",
         [](Jxfr& t) { return t.Polynomial(3, std::vector<double>(10, 1), std::vector<double>(10, 2)); }, nullptr},
        {"degenerate polynomial",
         [](Jxfr& t) {
             // Sends every point to (0, 0) and still counts as usable, because a polynomial is not
             // tested for being singular.
             return t.Polynomial(1, {0, 0, 0}, {0, 0, 0});
         },
         nullptr},
        {"singular affine",
         [](Jxfr& t) {
             // The linear part has determinant 1 * 4 - 2 * 2 = 0.
             return t.Affine({1, 2, 0, 2, 4, 0});
         },
         "jxfr_XFormIsUsable: Step 0 (affine) is singular"},
        {"singular projective",
         [](Jxfr& t) {
             // The second row minus the first is (3, 3, 3), three times the last row, so the
             // determinant is 0.
             return t.Projective({1, 2, 3, 4, 5, 6, 1, 1, 1});
         },
         "jxfr_XFormIsUsable: Step 0 (projective) is singular"},
        {"NaN translation",
         [](Jxfr& t) {
             return t.Affine({1, 0, kNaN, 0, 1, 0});
         },
         "jxfr_XFormIsUsable: Step 0 (affine): coefficient 2 is not finite"},
        {"infinite projective",
         [](Jxfr& t) {
             return t.Projective({1, 0, 0, 0, 1, 0, 0, 0, -kInf});
         },
         "jxfr_XFormIsUsable: Step 0 (projective): coefficient 8 is not finite"},
        {"infinite forward Y",
         [](Jxfr& t) {
             // Coefficients are numbered across the sets: forward X takes 0 to 2 and forward Y 3
             // to 5, so the infinity is number 4.
             return t.Polynomial(1, {0, 1, 0}, {0, kInf, 1});
         },
         "jxfr_XFormIsUsable: Step 0 (polynomial): coefficient 4 is not finite"},
        {"NaN in the inverse set",
         [](Jxfr& t) {
             // The inverse X set follows as 6 to 8, which makes the NaN number 7.
             return t.Polynomial(1, {0, 1, 0}, {0, 0, 1}, {0, kNaN, 0}, {0, 0, 1});
         },
         "jxfr_XFormIsUsable: Step 0 (polynomial): coefficient 7 is not finite"},
        {"second step of a chain",
         [=](Jxfr& t) {
             // Steps count from 0, so the all-zero matrix between two good ones is step 1.
             return Chain(t, {good, [](Jxfr& u) { return u.Affine({0, 0, 0, 0, 0, 0}); }, good});
         },
         "jxfr_XFormIsUsable: Step 1 (affine) is singular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        jxfr_XForm* x = c.make(*this);
        ASSERT_NE(x, nullptr);
        if (c.report == nullptr) {
            EXPECT_EQ(jxfr_XFormIsUsable(x, &err), 1);
            EXPECT_EQ(err, nullptr) << Describe(err);
        } else {
            EXPECT_EQ(jxfr_XFormIsUsable(x, &err), 0);
            ExpectOnlyReport(&err, c.report);
            // The answer must be the same when the caller wants no report.
            EXPECT_EQ(jxfr_XFormIsUsable(x, nullptr), 0);
        }
        Free(x);
    }
    EXPECT_EQ(jxfr_XFormIsUsable(nullptr, &err), 0);
    ExpectOnlyReport(&err, "jxfr_XFormIsUsable: Transform is null");
}

} // namespace
} // namespace jxfrtest
