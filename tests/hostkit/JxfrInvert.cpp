// Inversion in place.
#include <cmath>
#include <limits>

#include "JxfrFixture.h"

namespace jxfrtest {
namespace {

using Points = std::vector<std::array<double, 2>>;

// Adds checks for inversion to the common fixture. Inversion overwrites its input, so a test that
// wants to compare or map back must keep a second transform with the same coefficients: the round
// trip takes that original and the inverted one as separate arguments.
class JxfrInvert : public Jxfr {
protected:
    // Inverts in place, expecting success.
    void Invert(jxfr_XForm* x)
    {
        EXPECT_EQ(jxfr_XFormInvert(x, x, &err), 0);
        EXPECT_EQ(err, nullptr) << Describe(err);
    }
    // Maps the points through x and then through its inverse and expects them back.
    void ExpectRoundTrip(jxfr_XForm* x, jxfr_XForm* inverse, const Points& points, double tolerance)
    {
        Jgda_BaseData* m = Matrix(points);
        // Both mappings write over their own input, so after the second one the matrix should hold
        // the starting points again.
        EXPECT_EQ(jxfr_Transform(x, m, m, &err), 0);
        EXPECT_EQ(jxfr_Transform(inverse, m, m, &err), 0);
        EXPECT_EQ(err, nullptr) << Describe(err);
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_NEAR(X(m, k), points[k][0], tolerance) << "point " << k;
            EXPECT_NEAR(Y(m, k), points[k][1], tolerance) << "point " << k;
        }
        DeleteMatrix(m);
    }
    // The allowed error grows with the expected value: for 2.3 and a relative 1e-13 it is about
    // 2.3e-13. The added 1e-300 keeps the bound above zero when 0 is expected, though such a value
    // must still match almost exactly.
    static void ExpectClose(const std::vector<double>& got, const std::vector<double>& want, double relative)
    {
        // Stops the helper here if the sizes differ, because the loop would otherwise index past
        // the end of want.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], want[i], relative * std::fabs(want[i]) + 1e-300) << "coefficient " << i;
        }
    }
};

TEST_F(JxfrInvert, AffineWithPowerOfTwoCoefficientsInvertsExactlyAndBackAgain)
{
    struct Case {
        std::array<double, 6> forward;
        std::vector<double> inverse;
    };
    // In the second row x' = 2y + 1 and y' = -4x + 3, which solve to x = -0.25y' + 0.75 and y =
    // 0.5x' - 0.5. In the last row the plain determinant would be 2^-1200, which a double rounds
    // to 0, so a regular transform would look singular if the values were not scaled first.
    const Case cases[] = {
        {{2, 0, 4, 0, 4, 8}, {0.5, 0, -2, 0, 0.25, -2}},
        {{0, 2, 1, -4, 0, 3}, {0, -0.25, 0.75, 0.5, 0, -0.5}},
        {{1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}},
        {{0x1p-600, 0, 0x1p-600, 0, 0x1p-600, 0}, {0x1p600, 0, -1, 0, 0x1p600, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forward[0]);
        jxfr_XForm* x = Affine(c.forward);
        jxfr_XForm* original = Affine(c.forward);
        Invert(x);
        // Compares with ==, so a result of -0.0 still matches an expected 0.
        EXPECT_EQ(Coefficients(x, 0, 0), c.inverse);
        // A tolerance of 0 is possible because each step is exact with these numbers: in the first
        // row (1, 2) maps to (6, 16) and returns as 0.5*6 - 2 = 1 and 0.25*16 - 2 = 2.
        ExpectRoundTrip(original, x, {{1, 2}, {-3, 0.5}}, 0.0);
        Invert(x);
        EXPECT_EQ(jxfr_XFormIsSame(x, original, &err), 1);
        Free(x);
        Free(original);
    }
}

TEST_F(JxfrInvert, GeneralAffineAndProjectiveInvertCloselyAndBackAgain)
{
    const std::array<double, 6> a = {1.1, 2.3, 3.7, 4.1, 5.3, 7.9};
    jxfr_XForm* affine = Affine(a);
    jxfr_XForm* affineOriginal = Affine(a);
    Invert(affine);
    // These coefficients are not exact in binary, so rounding must be allowed for. This bound is
    // absolute and has to cover points as large as 1000, while the coefficient check below is
    // relative.
    ExpectRoundTrip(affineOriginal, affine, {{1, 2}, {-30, 0.5}, {1e3, -1e3}}, 1e-9);
    Invert(affine);
    ExpectClose(Coefficients(affine, 0, 0), {a.begin(), a.end()}, 1e-13);

    // The determinant is 3.5 - 2 - 4.5 = -3. The divisor 0.5x + 0.25y + 1 is 2, -0.375 and 11 at
    // the three points used, so none of them is sent to infinity.
    const std::array<double, 9> h = {1, 2, 3, 4, 5, 6, 0.5, 0.25, 1};
    jxfr_XForm* projective = Projective(h);
    jxfr_XForm* projectiveOriginal = Projective(h);
    Invert(projective);
    ExpectRoundTrip(projectiveOriginal, projective, {{1, 2}, {-3, 0.5}, {10, 20}}, 1e-9);
    Invert(projective);
    ExpectClose(Coefficients(projective, 0, 0), {h.begin(), h.end()}, 1e-13);

    Free(affine);
    Free(affineOriginal);
    Free(projective);
    Free(projectiveOriginal);
}

TEST_F(JxfrInvert, ProjectiveInverseIsTheInverseMatrixForAnyMagnitude)
{
    // Power-of-two coefficients give exact results; the tiny and huge ones would overflow or
    // underflow a determinant taken without scaling.
    struct Case {
        const char* label;
        std::array<double, 9> forward;
        std::vector<double> inverse;
    };
    // Scaling all nine values of a projective matrix leaves its mapping unchanged, so a round trip
    // could not tell the true inverse from a multiple of it. That is why the coefficients are
    // compared: for the diagonal 2, 4, 1 the adjugate 4, 2, 8 maps the same way but is not the
    // inverse. The plain determinants of the tiny and huge rows would be 2^-1200 and 2^1201, both
    // outside the range of a double.
    const Case cases[] = {
        {"diagonal", {2, 0, 0, 0, 4, 0, 0, 0, 1}, {0.5, 0, 0, 0, 0.25, 0, 0, 0, 1}},
        {"tiny", {0x1p-400, 0, 0, 0, 0x1p-400, 0, 0, 0, 0x1p-400}, {0x1p400, 0, 0, 0, 0x1p400, 0, 0, 0, 0x1p400}},
        {"huge", {0x1p400, 0, 0, 0, 0x1p401, 0, 0, 0, 0x1p400}, {0x1p-400, 0, 0, 0, 0x1p-401, 0, 0, 0, 0x1p-400}},
        {"translation", {1, 0, 2, 0, 1, -4, 0, 0, 1}, {1, 0, -2, 0, 1, 4, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        jxfr_XForm* x = Projective(c.forward);
        jxfr_XForm* original = Projective(c.forward);
        Invert(x);
        EXPECT_EQ(Coefficients(x, 0, 0), c.inverse);
        Invert(x);
        EXPECT_EQ(jxfr_XFormIsSame(x, original, &err), 1);
        Free(x);
        Free(original);
    }
}

// Nothing is computed for a polynomial: the stored inverse set becomes the forward one and the
// other way round. The sets used here need not be true inverses of each other.
TEST_F(JxfrInvert, PolynomialSwapsItsForwardAndInverseSets)
{
    jxfr_XForm* x =
        Polynomial(2, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {-1, -2, -3, -4, -5, -6}, {-7, -8, -9, -10, -11, -12});
    jxfr_XForm* original = jxfr_XFormCopy(x, nullptr, &err);
    Invert(x);
    EXPECT_EQ(jxfr_XFormStepOrder(x, 0), 2);
    EXPECT_EQ(Coefficients(x, 0, 0), (std::vector<double>{-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12}));
    EXPECT_EQ(Coefficients(x, 0, 1), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // The same numbers in swapped sets must count as different, otherwise the sameness check after
    // the second inversion would prove nothing.
    EXPECT_EQ(jxfr_XFormIsSame(x, original, &err), 0);
    Invert(x);
    EXPECT_EQ(jxfr_XFormIsSame(x, original, &err), 1);
    Free(x);
    Free(original);
}

// Undoing a, then p, then h means undoing h first, so the order of the steps has to turn round as
// well as each step being inverted.
TEST_F(JxfrInvert, ChainReversesItsStepsAndInvertsEach)
{
    jxfr_XForm* a = Affine({2, 0, 1, 0, 4, -1});
    // The inverse set is deliberately not the real inverse of the forward set, so the check on the
    // middle step shows that the stored set was used.
    jxfr_XForm* p = Polynomial(1, {0, 1, 0}, {0, 0, 1}, {5, 1, 0}, {6, 0, 1});
    jxfr_XForm* h = Projective({1, 0, 0, 0, 1, 0, 0.125, 0, 1});
    const jxfr_XForm* parts[] = {a, p, h};
    jxfr_XForm* chain = jxfr_ChainCreate(3, parts, &err);
    jxfr_XForm* original = jxfr_ChainCreate(3, parts, &err);
    ASSERT_EQ(err, nullptr);
    Invert(chain);
    ASSERT_EQ(jxfr_XFormStepCount(chain), 3);
    EXPECT_EQ(jxfr_XFormStepKind(chain, 0), JXFR_STEP_PROJECTIVE);
    EXPECT_EQ(jxfr_XFormStepKind(chain, 1), JXFR_STEP_POLYNOMIAL);
    EXPECT_EQ(jxfr_XFormStepKind(chain, 2), JXFR_STEP_AFFINE);
    EXPECT_EQ(Coefficients(chain, 1, 0), (std::vector<double>{5, 1, 0, 6, 0, 1}));
    // x' = 2x + 1 gives x = 0.5x' - 0.5, and y' = 4y - 1 gives y = 0.25y' + 0.25.
    EXPECT_EQ(Coefficients(chain, 2, 0), (std::vector<double>{0.5, 0, -0.5, 0, 0.25, 0.25}));
    Invert(chain);
    EXPECT_EQ(jxfr_XFormIsSame(chain, original, &err), 1);
    // The list holds copies of the pointers, so Free clears just the loop variable. The named
    // handles keep their old addresses and must not be used after this loop.
    for (jxfr_XForm* x : {a, p, h, chain, original}) {
        Free(x);
    }
}

TEST_F(JxfrInvert, RefusalsLeaveTheTransformAsItWas)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        // Takes the fixture to reach its helpers. A plain function pointer would not do, because
        // one row captures inf.
        std::function<jxfr_XForm*(JxfrInvert&)> make;
        const char* report;
    };
    // The singular rows have a zero determinant: 1*4 - 2*2 = 0 for the affine one and -1 + 4 - 3 =
    // 0 for the projective one. The zero affine shows that a translation does not make up for an
    // empty linear part.
    const Case cases[] = {
        {"singular affine",
         [](JxfrInvert& t) {
             return t.Affine({1, 2, 0, 2, 4, 0});
         },
         "jxfr_XFormInvert: Step 0 (affine) is singular"},
        {"zero affine",
         [](JxfrInvert& t) {
             return t.Affine({0, 0, 1, 0, 0, 1});
         },
         "jxfr_XFormInvert: Step 0 (affine) is singular"},
        {"singular projective",
         [](JxfrInvert& t) {
             return t.Projective({1, 2, 3, 4, 5, 6, 1, 1, 1});
         },
         "jxfr_XFormInvert: Step 0 (projective) is singular"},
        {"polynomial without inverse set",
         [](JxfrInvert& t) {
             return t.Polynomial(1, {0, 1, 0}, {0, 0, 1});
         },
         "jxfr_XFormInvert: Step 0 (polynomial) has no inverse set"},
        {"infinite coefficient",
         [inf](JxfrInvert& t) {
             return t.Affine({1, 0, inf, 0, 1, 0});
         },
         "jxfr_XFormInvert: Step 0 (affine) has a coefficient that is not finite"},
        {"last step of a chain fails",
         [](JxfrInvert& t) {
             jxfr_XForm* a = t.Affine({2, 0, 1, 0, 2, 1});
             jxfr_XForm* p = t.Polynomial(1, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1});
             jxfr_XForm* bad = t.Projective({0, 0, 0, 0, 0, 0, 0, 0, 0});
             // The failing step comes last and the two before it can be inverted. Code that stored
             // each inverse as it went would have changed those by the time it failed, and the
             // comparison below would catch it.
             const jxfr_XForm* parts[] = {a, p, bad};
             jxfr_XForm* chain = jxfr_ChainCreate(3, parts, nullptr);
             // The chain has its own copies of the steps, so its parts can be released before it
             // is returned.
             for (jxfr_XForm* x : {a, p, bad}) {
                 t.Free(x);
             }
             return chain;
         },
         "jxfr_XFormInvert: Step 2 (projective) is singular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        jxfr_XForm* x = c.make(*this);
        ASSERT_NE(x, nullptr);
        // Holds two entries per step, for set 0 and set 1; a set that does not exist is kept as an
        // empty vector.
        std::vector<std::vector<double>> before;
        for (int32_t s = 0; s < jxfr_XFormStepCount(x); ++s) {
            before.push_back(Coefficients(x, s, 0));
            before.push_back(Coefficients(x, s, 1));
        }
        EXPECT_EQ(jxfr_XFormInvert(x, x, &err), -1);
        ExpectOnlyReport(&err, c.report);
        // Repeats the refusal without an error slot before the coefficients are read again, so the
        // comparison covers both calls.
        EXPECT_EQ(jxfr_XFormInvert(x, x, nullptr), -1);
        std::vector<std::vector<double>> after;
        for (int32_t s = 0; s < jxfr_XFormStepCount(x); ++s) {
            after.push_back(Coefficients(x, s, 0));
            after.push_back(Coefficients(x, s, 1));
        }
        // Also works for the row with the infinite coefficient, since infinity equals itself; a
        // NaN would never compare equal.
        EXPECT_EQ(after, before);
        Free(x);
    }
}

TEST_F(JxfrInvert, OnlyInPlaceIsSupported)
{
    jxfr_XForm* x = Affine({2, 0, 0, 0, 2, 0});
    jxfr_XForm* y = Affine({2, 0, 0, 0, 2, 0});
    EXPECT_EQ(jxfr_XFormInvert(x, y, &err), -1);
    ExpectOnlyReport(&err, "jxfr_XFormInvert: Only inversion in place (out == in) is supported");
    EXPECT_EQ(jxfr_XFormInvert(x, nullptr, &err), -1);
    ExpectOnlyReport(&err, "jxfr_XFormInvert: Only inversion in place (out == in) is supported");
    // Here out equals in, yet the call is refused for the null transform, so a null input needs
    // its own check and cannot rely on the in-place one.
    EXPECT_EQ(jxfr_XFormInvert(nullptr, nullptr, &err), -1);
    ExpectOnlyReport(&err, "jxfr_XFormInvert: Transform is null");
    EXPECT_EQ(Coefficients(x, 0, 0), (std::vector<double>{2, 0, 0, 0, 2, 0}));
    EXPECT_EQ(Coefficients(y, 0, 0), (std::vector<double>{2, 0, 0, 0, 2, 0}));
    Free(x);
    Free(y);
}

} // namespace
} // namespace jxfrtest
