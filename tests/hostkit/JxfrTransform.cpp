// Mapping matrices of points through transforms.
#include <cmath>
#include <functional>
#include <limits>

#include "JxfrFixture.h"

namespace jxfrtest {
namespace {

using Points = std::vector<std::array<double, 2>>;
// Marks both expected coordinates of a point that has no image. NaN is unequal even to itself, so
// ExpectPoints looks for it with isnan and not by comparing values.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of the table from Cases. Both point lists run in the same order, so expected[k] is the
// image of in[k].
struct MapCase {
    const char* label;
    // Builds a new transform at each call, which the caller must free. The cases pass no error
    // pointer, so a failed creation shows up just as a null result, and the test asserts against
    // that before it goes on.
    std::function<jxfr_XForm*(Jxfr&)> make;
    Points in;
    Points expected; // NaN where the point has no image
};

class JxfrMap : public Jxfr {
protected:
    // Reads through X and Y, so the matrix's own stride and yOffset decide where a value lies.
    // That lets one check serve both the separate rows made by Matrix and the interleaved layout
    // made by Fill.
    static void ExpectPoints(Jgda_BaseData* m, const Points& expected)
    {
        // A failed ASSERT returns from this helper alone, not from the test. It keeps the loop
        // below from reading points the matrix does not have.
        ASSERT_EQ(m->pointCount, static_cast<int32_t>(expected.size()));
        for (std::size_t k = 0; k < expected.size(); ++k) {
            for (int axis = 0; axis < 2; ++axis) {
                const double got = axis == 0 ? X(m, k) : Y(m, k);
                const double want = expected[k][static_cast<std::size_t>(axis)];
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(got)) << "point " << k << " axis " << axis << " got " << got;
                } else {
                    // Allows a difference of a few units in the last place, so a result may round
                    // differently from the written formula without failing, but no more than that.
                    EXPECT_DOUBLE_EQ(got, want) << "point " << k << " axis " << axis;
                }
            }
        }
    }
    // A hand-made matrix with points interleaved (x, y, padding...) at the given stride in doubles.
    struct Interleaved {
        // Owns the doubles that matrix.data points into. Resizing it after Fill, or copying the
        // struct, would leave a matrix that points at the wrong or released memory.
        std::vector<double> storage;
        Jgda_BaseData matrix{};
    };
    // The stride must be at least 2. With 1, the y of a point would fall on the next point's x,
    // and the last y would be written past the end of storage.
    static void Fill(Interleaved& m, const Points& points, std::ptrdiff_t strideDoubles)
    {
        // Every double starts as -777, so the slots that no point uses keep a known value, and a
        // stray write into the padding can be seen afterwards.
        m.storage.assign(points.size() * static_cast<std::size_t>(strideDoubles), -777.0);
        for (std::size_t k = 0; k < points.size(); ++k) {
            m.storage[k * static_cast<std::size_t>(strideDoubles)] = points[k][0];
            m.storage[k * static_cast<std::size_t>(strideDoubles) + 1] = points[k][1];
        }
        m.matrix.pointCount = static_cast<int32_t>(points.size());
        m.matrix.rowCount = 2;
        m.matrix.elementType = JGDA_TYPE_DOUBLE;
        m.matrix.kind = JGDA_KIND_MATRIX;
        // Taken after the assign above, which may reallocate the storage and so invalidate an
        // earlier pointer.
        m.matrix.data = m.storage.data();
        // The matrix counts in bytes while the argument counts in doubles. With 8-byte doubles, a
        // stride of 3 becomes 24, and the y of point 1 is at 24 + 8 = 32 bytes, which is
        // storage[4], where the loop above put it.
        m.matrix.stride = strideDoubles * static_cast<std::ptrdiff_t>(sizeof(double));
        m.matrix.yOffset = sizeof(double);
    }
};

// The expected images are worked out by hand from the coefficients, so they do not depend on the
// service. Small whole numbers and simple fractions keep them exact.
std::vector<MapCase> Cases()
{
    return {
        {"affine scale and shift",
         [](Jxfr&) {
             // The six values are two rows, X = 2x + 0y + 1 and Y = 0x + 3y - 1, so (1, 1) gives
             // (3, 2). The temporary array lives until the end of the full expression, so its data
             // pointer is good for the whole call.
             return jxfr_AffineCreate(std::array<double, 6>{2, 0, 1, 0, 3, -1}.data(), nullptr);
         },
         {{1, 1}, {0, 0}, {-2, 0.5}},
         {{3, 2}, {1, -1}, {-3, 0.5}}},
        {"affine full",
         [](Jxfr&) {
             // With no zero coefficient, a mixed-up row or column changes the result: (2, -1)
             // gives 2 - 2 + 3 = 3 and 8 - 5 + 6 = 9.
             return jxfr_AffineCreate(std::array<double, 6>{1, 2, 3, 4, 5, 6}.data(), nullptr);
         },
         {{1, 1}, {2, -1}, {0, 0}},
         {{6, 15}, {3, 9}, {3, 6}}},
        {"projective uniform w",
         [](Jxfr&) {
             // The last row makes w = 2 for every point, so the first two rows give (2, 4) and the
             // division makes it (1, 2).
             return jxfr_ProjectiveCreate(std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 2}.data(), nullptr);
         },
         {{2, 4}, {-6, 1}},
         {{1, 2}, {-3, 0.5}}},
        {"projective w = x + 1, one point at infinity",
         [](Jxfr&) {
             // At (-1, 5) w is -1 + 1 = 0, and both coordinates must come out as NaN, not as an
             // infinity. Its neighbours still map normally: (3, -4) has w = 4 and gives (0.75,
             // -1).
             return jxfr_ProjectiveCreate(std::array<double, 9>{1, 0, 0, 0, 1, 0, 1, 0, 1}.data(), nullptr);
         },
         {{1, 2}, {-1, 5}, {3, -4}},
         {{0.5, 1}, {kNaN, kNaN}, {0.75, -1}}},
        {"projective full",
         [](Jxfr&) {
             // At (1, 1) the rows give 6 and 15 and w is 3, hence (2, 5). At the origin just the
             // constants are left: 3 / 1 and 6 / 1.
             return jxfr_ProjectiveCreate(std::array<double, 9>{1, 2, 3, 4, 5, 6, 1, 1, 1}.data(), nullptr);
         },
         {{1, 1}, {0, 0}},
         {{2, 5}, {3, 6}}},
        {"polynomial order 1",
         [](Jxfr&) {
             // Polynomial coefficients start with the constant and go on with x and y, whereas an
             // affine row ends with its constant. So (-1, 2) gives 1 - 2 + 6 = 5 and 4 - 5 + 12 =
             // 11.
             const double fx[] = {1, 2, 3}, fy[] = {4, 5, 6};
             return jxfr_PolynomialCreate(1, fx, fy, nullptr, nullptr, nullptr);
         },
         {{1, 1}, {0, 0}, {-1, 2}},
         {{6, 15}, {1, 4}, {5, 11}}},
        {"polynomial order 2",
         [](Jxfr&) {
             // X = x^2 - 1, Y = x y + y^2
             const double fx[] = {-1, 0, 0, 1, 0, 0}, fy[] = {0, 0, 0, 0, 1, 1};
             // The order 2 terms run 1, x, y, x^2, xy, y^2. The point (2, 3) gives 4 - 1 = 3 and 6
             // + 9 = 15.
             return jxfr_PolynomialCreate(2, fx, fy, nullptr, nullptr, nullptr);
         },
         {{2, 3}, {-1, 1}},
         {{3, 15}, {0, 0}}},
        {"polynomial order 3",
         [](Jxfr&) {
             // X = 1 + x^3 + y^3, Y = x^2 y + 2 x y^2
             const double fx[] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1}, fy[] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 0};
             // Order 3 appends x^3, x^2 y, x y^2, y^3 to the order 2 terms. The point (2, 3) gives
             // 1 + 8 + 27 = 36 and 12 + 36 = 48.
             return jxfr_PolynomialCreate(3, fx, fy, nullptr, nullptr, nullptr);
         },
         {{2, 3}, {1, -1}},
         {{36, 48}, {1, 1}}},
        {"polynomial order 3 every term",
         [](Jxfr&) {
             // At (1, 1) every term is 1, so both sums are 55 whatever the order of the
             // coefficients. The point (2, 1) tells the powers of x apart, and its expected sums
             // are written term by term in coefficient order.
             const double fx[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, fy[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
             return jxfr_PolynomialCreate(3, fx, fy, nullptr, nullptr, nullptr);
         },
         {{1, 1}, {2, 1}},
         {{55, 55}, {1 + 4 + 3 + 16 + 10 + 6 + 56 + 32 + 18 + 10, 10 + 18 + 8 + 28 + 12 + 5 + 32 + 12 + 4 + 1}}},
    };
}

// Runs each case through the pairings of layouts: one matrix as input and output, two separate
// ones, interleaved points in place, and separate rows into interleaved points.
TEST_F(JxfrMap, EachKindMapsInPlaceIntoASecondMatrixAndAtAnyStride)
{
    for (const MapCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        jxfr_XForm* x = c.make(*this);
        ASSERT_NE(x, nullptr);

        Jgda_BaseData* inPlace = Matrix(c.in);
        EXPECT_EQ(jxfr_Transform(x, inPlace, inPlace, &err), 0);
        EXPECT_EQ(err, nullptr) << Describe(err);
        ExpectPoints(inPlace, c.expected);

        Jgda_BaseData* source = Matrix(c.in);
        // The 99s are not an expected value in any case, so a point the call failed to write would
        // show.
        Jgda_BaseData* target = Matrix(Points(c.in.size(), {99, 99}));
        EXPECT_EQ(jxfr_Transform(x, source, target, &err), 0);
        EXPECT_EQ(err, nullptr) << Describe(err);
        ExpectPoints(target, c.expected);
        // With a separate output the input must keep its points.
        ExpectPoints(source, c.in);

        // Stride 2 packs the pairs without a gap, while 3 leaves one spare double after each y,
        // which the check below expects to find untouched.
        for (std::ptrdiff_t stride : {2, 3}) {
            SCOPED_TRACE(stride);
            Interleaved m;
            Fill(m, c.in, stride);
            EXPECT_EQ(jxfr_Transform(x, &m.matrix, &m.matrix, &err), 0);
            EXPECT_EQ(err, nullptr) << Describe(err);
            ExpectPoints(&m.matrix, c.expected);
            if (stride == 3) {
                for (std::size_t k = 0; k < c.in.size(); ++k) {
                    EXPECT_EQ(m.storage[k * 3 + 2], -777.0) << "padding of point " << k;
                }
            }
            // Contiguous rows into interleaved points.
            Jgda_BaseData* rows = Matrix(c.in);
            EXPECT_EQ(jxfr_Transform(x, rows, &m.matrix, &err), 0);
            ExpectPoints(&m.matrix, c.expected);
            DeleteMatrix(rows);
        }
        DeleteMatrix(inPlace);
        DeleteMatrix(source);
        DeleteMatrix(target);
        Free(x);
    }
}

TEST_F(JxfrMap, LongBatchesMatchThePointByPointFormula)
{
    // Long enough to run the vector loops and their remainders.
    const double c[6] = {0.5, -0.25, 10, 0.125, 2, -3};
    // Over the points below w falls evenly from 1.1 at the first to 0.8495 at the last, so it
    // never comes near 0 and every point has an image.
    const double h[9] = {1, 0.5, 2, -0.5, 1, 1, 0.001, 0.002, 1};
    jxfr_XForm* affine = jxfr_AffineCreate(c, &err);
    jxfr_XForm* projective = jxfr_ProjectiveCreate(h, &err);
    ASSERT_EQ(err, nullptr);
    Points in;
    // 1003 is 8 * 125 + 3, so steps of 2, 4 or 8 points all leave a remainder at the end.
    for (int k = 0; k < 1003; ++k) {
        in.push_back({k * 0.75 - 300, 200 - k * 0.5});
    }
    Points wantAffine, wantProjective;
    for (const auto& p : in) {
        wantAffine.push_back({c[0] * p[0] + c[1] * p[1] + c[2], c[3] * p[0] + c[4] * p[1] + c[5]});
        const double w = h[6] * p[0] + h[7] * p[1] + h[8];
        wantProjective.push_back({(h[0] * p[0] + h[1] * p[1] + h[2]) / w, (h[3] * p[0] + h[4] * p[1] + h[5]) / w});
    }
    Jgda_BaseData* m = Matrix(in);
    EXPECT_EQ(jxfr_Transform(affine, m, m, &err), 0);
    ExpectPoints(m, wantAffine);
    DeleteMatrix(m);
    // The affine call overwrote the matrix in place, so the projective one needs a new matrix with
    // the original points.
    m = Matrix(in);
    EXPECT_EQ(jxfr_Transform(projective, m, m, &err), 0);
    ExpectPoints(m, wantProjective);
    DeleteMatrix(m);
    Interleaved pairs;
    Fill(pairs, in, 2);
    EXPECT_EQ(jxfr_Transform(affine, &pairs.matrix, &pairs.matrix, &err), 0);
    ExpectPoints(&pairs.matrix, wantAffine);
    Free(affine);
    Free(projective);
}

// The two steps do not commute, so swapping them changes the result: (1, 1) doubled then shifted
// is (2, 2) and then (3, 12), but shifted then doubled it is (2, 11) and then (4, 22).
TEST_F(JxfrMap, ChainAppliesItsStepsFirstToLast)
{
    jxfr_XForm* doubling = Affine({2, 0, 0, 0, 2, 0});
    jxfr_XForm* shift = Affine({1, 0, 1, 0, 1, 10});
    const jxfr_XForm* doubleThenShift[] = {doubling, shift};
    const jxfr_XForm* shiftThenDouble[] = {shift, doubling};
    jxfr_XForm* first = jxfr_ChainCreate(2, doubleThenShift, &err);
    jxfr_XForm* second = jxfr_ChainCreate(2, shiftThenDouble, &err);
    ASSERT_EQ(err, nullptr);

    Jgda_BaseData* m = Matrix({{1, 1}, {-1, 0}});
    EXPECT_EQ(jxfr_Transform(first, m, m, &err), 0);
    ExpectPoints(m, {{3, 12}, {-1, 10}});
    DeleteMatrix(m);

    m = Matrix({{1, 1}, {-1, 0}});
    Jgda_BaseData* out = Matrix({{0, 0}, {0, 0}});
    EXPECT_EQ(jxfr_Transform(second, m, out, &err), 0);
    ExpectPoints(out, {{4, 22}, {0, 20}});
    DeleteMatrix(m);
    DeleteMatrix(out);

    // The parts go before the chains made from them, so the release of a chain must work when its
    // parts are already gone.
    Free(doubling);
    Free(shift);
    Free(first);
    Free(second);
}

// Steps of every size stored one after another: a chain and its copy map each point as the parts
// do in turn, each step's coefficients read back as its part's, and an inversion puts each
// inverted step where the reversed order needs it.
TEST_F(JxfrMap, ChainOfStepsOfEverySizeMapsAsItsPartsInTurn)
{
    // Ten coefficients per axis, as order 3 needs. The two lists differ in every place, so a
    // swapped axis or set can be recognised.
    const std::vector<double> cubicX = {1, 1, 0.5, 0.01, 0.02, 0.03, 0.001, 0.002, 0.003, 0.004};
    const std::vector<double> cubicY = {-2, 0.25, 1, 0.05, 0.04, 0.03, 0.004, 0.003, 0.002, 0.001};
    // The cubic's inverse set is its forward lists exchanged, not a true inverse. That is enough
    // here, since the test looks at where the sets end up and never maps points with the inverted
    // chain.
    jxfr_XForm* parts[] = {
        Affine({2, 0, 1, 0, 4, -1}),
        Polynomial(3, cubicX, cubicY, cubicY, cubicX),
        Projective({1, 0.5, 0, 0, 1, 0, 0.125, 0, 1}),
        Polynomial(2, {0, 1, 0, 0.5, 0, 0}, {0, 0, 1, 0, 0, 0.25}),
        Affine({1, 0, 10, 0, 1, 20}),
    };
    // C++ converts a pointer to non-const elements this way only with the middle const present.
    // The array itself stays non-const because Free has to set its entries to null.
    const jxfr_XForm* const* constParts = parts;
    jxfr_XForm* chain = jxfr_ChainCreate(5, constParts, &err);
    ASSERT_EQ(err, nullptr);
    jxfr_XForm* copy = jxfr_XFormCopy(chain, nullptr, &err);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(jxfr_XFormIsSame(copy, chain, &err), 1);
    // The second polynomial has no inverse set: the chain refuses to invert and stays as it was.
    EXPECT_EQ(jxfr_XFormInvert(copy, copy, &err), -1);
    // Clears the expected report, so that the checks of err further down see just new ones.
    jerr_DeleteErrorReportEx(&err);
    // The other steps can all be inverted, so an inversion that stopped halfway would have left
    // the copy different from the chain.
    EXPECT_EQ(jxfr_XFormIsSame(copy, chain, &err), 1);
    // Without it the steps come back reversed, each inverted where it was stored.
    const jxfr_XForm* invertible[] = {parts[0], parts[1], parts[2], parts[4]};
    jxfr_XForm* inverted = jxfr_ChainCreate(4, invertible, &err);
    ASSERT_EQ(jxfr_XFormInvert(inverted, inverted, &err), 0);
    ASSERT_EQ(err, nullptr);
    // The last part, a shift by (10, 20), now comes first as a shift by (-10, -20). Comparing with
    // == also lets a zero come back as -0.
    EXPECT_EQ(Coefficients(inverted, 0, 0), (std::vector<double>{1, 0, -10, 0, 1, -20}));
    EXPECT_EQ(jxfr_XFormStepKind(inverted, 1), JXFR_STEP_PROJECTIVE);
    // A set holds the x coefficients followed by the y ones. After inversion set 0 is the former
    // inverse set, cubicY then cubicX, and set 1 is the former forward set.
    std::vector<double> swapped = cubicY;
    swapped.insert(swapped.end(), cubicX.begin(), cubicX.end());
    EXPECT_EQ(Coefficients(inverted, 2, 0), swapped);
    EXPECT_EQ(Coefficients(inverted, 2, 1), Coefficients(parts[1], 0, 0));
    // X = 2x + 1 and Y = 4y - 1 invert to x = 0.5X - 0.5 and y = 0.25Y + 0.25. These are exact in
    // binary, so the exact comparison holds.
    EXPECT_EQ(Coefficients(inverted, 3, 0), (std::vector<double>{0.5, 0, -0.5, 0, 0.25, 0.25}));

    const Points in = {{0.5, 0.25}, {-3, 2}, {10, -7}};
    Points throughParts = in;
    // Each part maps the output of the one before, and the points are read back after each step.
    for (jxfr_XForm* part : parts) {
        Jgda_BaseData* m = Matrix(throughParts);
        ASSERT_EQ(jxfr_Transform(part, m, m, &err), 0);
        for (std::size_t k = 0; k < in.size(); ++k) {
            throughParts[k] = {X(m, k), Y(m, k)};
        }
        DeleteMatrix(m);
    }
    for (jxfr_XForm* x : {chain, copy}) {
        Jgda_BaseData* m = Matrix(in);
        ASSERT_EQ(jxfr_Transform(x, m, m, &err), 0);
        ExpectPoints(m, throughParts);
        DeleteMatrix(m);
    }
    for (int32_t step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        for (int32_t set = 0; set < 2; ++set) {
            // Coefficients gives an empty vector when there is no such set, so this also checks
            // that a step of the chain lacks a set where its part does.
            EXPECT_EQ(Coefficients(chain, step, set), Coefficients(parts[step], 0, set));
        }
    }
    for (jxfr_XForm* x : parts) {
        Free(x);
    }
    for (jxfr_XForm* x : {chain, copy, inverted}) {
        Free(x);
    }
}

// A count of 0 is valid, unlike the negative count that the next test expects to be refused.
TEST_F(JxfrMap, EmptyMatrixIsAcceptedAndLeftAsItIs)
{
    jxfr_XForm* x = Affine({1, 0, 5, 0, 1, 5});
    Jgda_BaseData* m = Matrix({});
    EXPECT_EQ(jxfr_Transform(x, m, m, &err), 0);
    EXPECT_EQ(err, nullptr);
    DeleteMatrix(m);
    Free(x);
}

TEST_F(JxfrMap, BadArgumentsAreReportedAndTouchNoPoint)
{
    jxfr_XForm* x = Affine({1, 0, 5, 0, 1, 5});
    jxfr_XForm* dead = Affine({1, 0, 0, 0, 1, 0});
    // Free sets its argument to null through the reference, so the old address has to be saved
    // first for the dead-transform case.
    jxfr_XForm* deadPointer = dead;
    Free(dead);
    Jgda_BaseData* two = Matrix({{1, 2}, {3, 4}});
    Jgda_BaseData* three = Matrix({{1, 2}, {3, 4}, {5, 6}});
    // A shallow copy that shares its data with two. It must not be deleted itself, and a write
    // through it would show up in the checks of two.
    Jgda_BaseData broken = *two;

    struct Case {
        const char* label;
        const jxfr_XForm* xform;
        const Jgda_BaseData* in;
        Jgda_BaseData* out;
        // Spoils one field of broken just before the call. An empty function, given as {}, means
        // the case needs no such change.
        std::function<void(Jgda_BaseData&)> breakIt;
        const char* report;
    };
    // Where the input and output are both broken, the report names the input, so the input is
    // checked first. The cases hold the address of broken, so they see what the loop puts there.
    const Case cases[] = {
        {"null transform", nullptr, two, two, {}, "jxfr_Transform: Transform is null"},
        {"dead transform", deadPointer, two, two, {}, "jxfr_Transform: Transform is not a live transform"},
        {"null input", x, nullptr, two, {}, "jxfr_Transform: Input matrix is null"},
        {"null output", x, two, nullptr, {}, "jxfr_Transform: Output matrix is null"},
        {"point counts differ", x, two, three, {}, "jxfr_Transform: Output matrix has 3 points where the input has 2"},
        {"one row", x, &broken, &broken, [](Jgda_BaseData& m) { m.rowCount = 1; },
         "jxfr_Transform: Input matrix is not a two-row matrix of doubles"},
        {"not doubles", x, two, &broken, [](Jgda_BaseData& m) { m.elementType = 4; },
         "jxfr_Transform: Output matrix is not a two-row matrix of doubles"},
        {"negative count", x, &broken, &broken, [](Jgda_BaseData& m) { m.pointCount = -1; },
         "jxfr_Transform: Input matrix is not a two-row matrix of doubles"},
        {"no data", x, &broken, &broken, [](Jgda_BaseData& m) { m.data = nullptr; },
         "jxfr_Transform: Input matrix has no data"},
        {"odd stride", x, &broken, &broken, [](Jgda_BaseData& m) { m.stride = 12; },
         "jxfr_Transform: Input matrix has a stride or y offset that does not address doubles"},
        {"zero stride", x, &broken, &broken, [](Jgda_BaseData& m) { m.stride = 0; },
         "jxfr_Transform: Input matrix has a stride or y offset that does not address doubles"},
        {"y on x", x, &broken, &broken, [](Jgda_BaseData& m) { m.yOffset = 0; },
         "jxfr_Transform: Input matrix has a stride or y offset that does not address doubles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Undoes the change made by the previous case, so that each case has exactly one thing
        // wrong.
        broken = *two;
        if (c.breakIt) {
            c.breakIt(broken);
        }
        EXPECT_EQ(jxfr_Transform(c.xform, c.in, c.out, &err), -1);
        ExpectOnlyReport(&err, c.report);
        // The error pointer is optional: without it the refusal must still be returned.
        EXPECT_EQ(jxfr_Transform(c.xform, c.in, c.out, nullptr), -1);
        ExpectPoints(two, {{1, 2}, {3, 4}});
        ExpectPoints(three, {{1, 2}, {3, 4}, {5, 6}});
    }
    DeleteMatrix(two);
    DeleteMatrix(three);
    Free(x);
}

// Keeps the pointers for comparing identity but copies the points, since an in-place call
// overwrites them once the observer returns.
struct Seen {
    const jxfr_XForm* xform = nullptr;
    const Jgda_BaseData* in = nullptr;
    Points points;
    int calls = 0;
};

void Observe(const jxfr_XForm* xform, const Jgda_BaseData* in, void* context)
{
    auto* seen = static_cast<Seen*>(context);
    seen->xform = xform;
    seen->in = in;
    seen->calls += 1;
    // The points are those of the latest call, while calls keeps adding up.
    seen->points.clear();
    for (int32_t k = 0; k < in->pointCount; ++k) {
        // The stride is in bytes, so the address is worked out on a char pointer before it is read
        // as a double.
        const char* base = reinterpret_cast<const char*>(in->data) + k * in->stride;
        seen->points.push_back(
            {*reinterpret_cast<const double*>(base), *reinterpret_cast<const double*>(base + in->yOffset)});
    }
}

TEST_F(JxfrMap, ObserverSeesTheInputBeforeItIsMappedAndTheLogTheCount)
{
    jxfr_XForm* x = Affine({1, 0, 100, 0, 1, 100});
    Jgda_BaseData* m = Matrix({{1, 2}, {3, 4}, {5, 6}});
    Seen seen;
    jtst_SetTransformObserver(Observe, &seen);
    jtst_LogBegin();
    EXPECT_EQ(jxfr_Transform(x, m, m, &err), 0);
    jtst_LogEnd();
    jtst_SetTransformObserver(nullptr, nullptr);

    EXPECT_EQ(seen.calls, 1);
    // The observer is handed the caller's own transform and matrix, not copies of them.
    EXPECT_EQ(seen.xform, x);
    EXPECT_EQ(seen.in, m);
    EXPECT_EQ(seen.points, (Points{{1, 2}, {3, 4}, {5, 6}}));
    ExpectPoints(m, {{101, 102}, {103, 104}, {105, 106}});
    ASSERT_EQ(jtst_LogSize(), 1);
    const Jtst_Call call = jtst_LogAt(0);
    EXPECT_EQ(call.op, JTST_jxfr_Transform);
    EXPECT_EQ(call.object, x);
    // The logged argument is the number of points, here 3.
    EXPECT_EQ(call.arg1, 3);

    // A refused call maps nothing, so the observer is not called.
    jtst_SetTransformObserver(Observe, &seen);
    EXPECT_EQ(jxfr_Transform(x, m, nullptr, &err), -1);
    ExpectOnlyReport(&err, "jxfr_Transform: Output matrix is null");
    // The count is still 1 from the first call, as the same Seen was installed again.
    EXPECT_EQ(seen.calls, 1);
    DeleteMatrix(m);
    Free(x);
}

} // namespace
} // namespace jxfrtest
