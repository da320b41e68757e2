// Raster windows: the affine pass, the rectangle, and the route the first meeting piece decides.
#include <array>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/jfga.h"
#include "hostkit/jgda.h"
#include "hostkit/testing.h"
#include "piecewise/PiecewiseXForm.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"
#include "TransformSupport.h"

namespace pwtest {
namespace {

// The source points of a window's pixels, summed in the order the class sums them.
std::vector<double> AffineMapped(const Jgda_Window& window, const Affine& a)
{
    // Results are compared bit for bit, and floating-point addition depends on its order: the
    // column term and the offset are added first, the row term last. Regrouping the sums could
    // change the last bits, or whether a sum overflows.
    std::vector<double> points;
    for (int r = 0; r < window.rowCount; ++r) {
        for (int c = 0; c < window.columnCount; ++c) {
            const double col = window.firstColumn + c;
            const double row = window.firstRow + r;
            points.push_back((col * a[0] + a[2]) + row * a[1]);
            points.push_back((col * a[3] + a[5]) + row * a[4]);
        }
    }
    return points;
}

// Expected buffer when one piece maps the whole window. Points are x, y pairs, so the length must
// be even.
std::vector<double> ShiftedAll(int piece, const std::vector<double>& points)
{
    std::vector<double> out;
    for (size_t k = 0; k < points.size(); k += 2) {
        const auto image = Shifted(piece, points[k], points[k + 1]);
        out.push_back(image[0]);
        out.push_back(image[1]);
    }
    return out;
}

// Gives piece i the shift of its own index, so the image of a point names the piece that mapped
// it. Each outline is used for both regions of its piece, and an empty outline makes a piece
// without regions.
std::vector<PieceSpec> ShiftPieces(const std::vector<std::vector<double>>& sources)
{
    std::vector<PieceSpec> specs;
    for (size_t i = 0; i < sources.size(); ++i) {
        specs.push_back({ShiftOf(static_cast<int>(i)), sources[i], sources[i]});
    }
    return specs;
}

// The outlines are chosen against windows starting at (5, 5): kBig and kBigger contain them,
// kSmall cuts any that runs past 10, and kFar and kFarther stay clear of them.
const std::vector<double> kBig = Rectangle(0, 0, 50, 50);
const std::vector<double> kBigger = Rectangle(-10, -10, 60, 60);
const std::vector<double> kSmall = Rectangle(0, 0, 10, 10);
const std::vector<double> kFar = Rectangle(100, 100, 110, 110);
const std::vector<double> kFarther = Rectangle(200, 200, 210, 210);

// Negative, so it can't be mistaken for a piece index.
constexpr int kPerPoint = -1;

struct RouteCase {
    const char* name;
    // The position in this list is the piece number. Piece 0 is the fallback: its outline is not
    // tested, which is why a model of kSmall alone still maps the whole window by piece 0.
    std::vector<std::vector<double>> sources;
    Jgda_Window window;
    int route; // the piece that maps the whole window, or kPerPoint
    // The search stops at the first piece that meets the window, and pieces without a region cost
    // no call. With kFar then kBig it takes two calls, with kBig first just one.
    int intersections;
};

// A 10 by 8 window from (5, 5) spans x 5 to 14 and y 5 to 12. Single rows, columns and pixels give
// a rectangle with no height or width, which must still count as meeting a region, even when it
// lies on the region's edge.
const std::vector<RouteCase> kRouteCases = {
    {"inside piece 2, piece 1 elsewhere: piece 2 maps it", {{}, kFar, kBig}, {10, 8, 5, 5}, 2, 2},
    {"inside pieces 1 and 2: piece 1 maps it", {{}, kBig, kBigger}, {10, 8, 5, 5}, 1, 1},
    {"cut by piece 1, inside piece 2: per point", {{}, kSmall, kBig}, {10, 10, 5, 5}, kPerPoint, 1},
    {"meets no region: piece 0 maps it", {{}, kFar, kFarther}, {10, 8, 5, 5}, 0, 2},
    {"one piece: piece 0 maps it", {kSmall}, {10, 8, 5, 5}, 0, 0},
    {"no regions from piece 1 on: piece 0 maps it", {kSmall, {}, {}}, {10, 8, 5, 5}, 0, 0},
    {"one row inside piece 2", {{}, kFar, kBig}, {10, 1, 5, 5}, 2, 2},
    {"one column inside piece 2", {{}, kFar, kBig}, {1, 10, 5, 5}, 2, 2},
    {"one pixel inside piece 2", {{}, kFar, kBig}, {1, 1, 5, 5}, 2, 2},
    {"one row on piece 2's edge", {{}, kFar, kBig}, {10, 1, 5, 0}, 2, 2},
    {"the first piece that meets decides, though a later one contains it",
     {{}, kSmall, kBigger},
     {10, 10, 5, 5},
     kPerPoint,
     1},
};

class TransformWindowRoutes : public HostFixture {};

// Checks the route from three sides: the number of intersections, the transform calls observed and
// the resulting bits. Matching points alone would not show whether the window went through in one
// call.
TEST_F(TransformWindowRoutes, FirstMeetingPieceDecides)
{
    for (const RouteCase& c : kRouteCases) {
        SCOPED_TRACE(c.name);
        PiecewiseXForm model = MakeModel(ShiftPieces(c.sources));
        Jgda_Window window = c.window;
        // These models have no appended affine, so the identity reproduces the mapped points.
        const std::vector<double> mapped = AffineMapped(window, kIdentity);
        const int32_t pixels = window.columnCount * window.rowCount;
        std::vector<double> points(mapped.size(), -3.0);

        Jerr_ErrorReport* err = nullptr;
        // Starts after the model is built, so the recorded calls begin with those of the window.
        TransformWatch watch;
        CallLog log;
        model.TransformWindow(&window, points.data(), &err);
        // Must stop here: the per-point branch below runs a batch of its own, whose point tests
        // would otherwise be counted as the window's.
        log.Stop();
        EXPECT_EQ(err, nullptr) << DescribeChain(err);
        jerr_DeleteErrorReportEx(&err);
        EXPECT_EQ(log.Count(JTST_jmos_PolyIntersect), c.intersections);

        if (c.route == kPerPoint) {
            std::vector<double> expected = mapped;
            // With a null output the batch writes its results back into the input buffer, so
            // expected holds the images afterwards.
            model.Transform(pixels, expected.data(), nullptr, nullptr);
            EXPECT_TRUE(SameBits(points, expected)) << "the window differs from the batch";
            // Equal results could also come from another route. At least one point test shows that
            // points were placed one by one.
            EXPECT_GT(log.Count(JTST_jmos_PointInsidePoly), 0);
            continue;
        }
        // An assertion rather than an expectation, because the next lines read the first recorded
        // call.
        ASSERT_EQ(watch.Calls().size(), 1u) << "one transform call for the whole window";
        EXPECT_EQ(PieceOfXForm(model, watch.Calls()[0].xform), c.route);
        EXPECT_EQ(watch.Calls()[0].points.size(), static_cast<size_t>(pixels));
        EXPECT_EQ(log.Count(JTST_jmos_PointInsidePoly), 0);
        EXPECT_TRUE(SameBits(points, ShiftedAll(c.route, mapped)));
    }
}

// Pins the exact sequence of host calls, including releases, so a reordered or additional call
// fails even when the points are right.
TEST_F(TransformWindowRoutes, HostCallsOfEachRouteInOrder)
{
    struct Row {
        const char* name;
        std::vector<std::vector<double>> sources;
        std::string calls;
    };
    // A second jmos_RegionFree appears just where the intersection produced a region; the other
    // one frees the window's region. On the per-point route the intersection is freed before the
    // batch allocates its three arrays. The batch then makes two point tests for three pixels, as
    // (11, 10) is ruled out without one, and one transform call each for piece 1 and piece 0.
    const std::vector<Row> rows = {
        {"whole window by piece 1",
         {{}, kBig},
         "jfga_BaseCoordBlockCreate jmos_SingleCoordBlockToRegion jmos_PolyIntersect jgda_BaseDataCreate "
         "jxfr_Transform jgda_BaseDataDelete jfga_CoordBlockDelete jmos_RegionFree jmos_RegionFree"},
        {"whole window by piece 0",
         {{}, kFar},
         "jfga_BaseCoordBlockCreate jmos_SingleCoordBlockToRegion jmos_PolyIntersect jgda_BaseDataCreate "
         "jxfr_Transform jgda_BaseDataDelete jfga_CoordBlockDelete jmos_RegionFree"},
        {"per point",
         {{}, kSmall},
         "jfga_BaseCoordBlockCreate jmos_SingleCoordBlockToRegion jmos_PolyIntersect jmos_RegionFree "
         "jmsc_HeapCalloc jmsc_HeapCalloc jmsc_HeapCalloc jmos_PointInsidePoly jmos_PointInsidePoly "
         "jgda_BaseDataCreate jxfr_Transform jgda_BaseDataDelete jgda_BaseDataCreate jxfr_Transform "
         "jgda_BaseDataDelete jgda_BaseDataDelete jmsc_HeapFree jmsc_HeapFree jmsc_HeapFree "
         "jfga_CoordBlockDelete jmos_RegionFree"},
        {"no pieces",
         {},
         "jfga_BaseCoordBlockCreate jmos_SingleCoordBlockToRegion jfga_CoordBlockDelete jmos_RegionFree"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PiecewiseXForm model = row.sources.empty() ? PiecewiseXForm() : MakeModel(ShiftPieces(row.sources));
        // Three pixels, (9, 10), (10, 10) and (11, 10): the small square's top edge holds the first
        // two and ends under the third.
        Jgda_Window window{3, 1, 9, 10};
        std::vector<double> points(6, 0.0);
        CallLog log;
        model.TransformWindow(&window, points.data(), nullptr);
        log.Stop();
        EXPECT_EQ(log.Names(), row.calls);
    }
}

// The single identity piece leaves the affine's results visible in the buffer, so the literals
// below check the affine alone.
TEST_F(TransformWindowRoutes, AffineExamples)
{
    // Pixel (0, 0) of a window from column 1, row 2: x = (1 * 2 + 100) + 2 * 0.5, y = (1 * -0.25 + 50) + 2 * 3.
    PiecewiseXForm model = MakeModel({{kIdentity, {}, {}}});
    // Order of the coefficients: x per column, x per row, x offset, then the same three for y.
    const double affine[6] = {2, 0.5, 100, -0.25, 3, 50};
    model.SetupAppendedAffine(affine);
    Jgda_Window window{4, 3, 1, 2};
    std::vector<double> points(24, 0.0);
    Jerr_ErrorReport* err = nullptr;
    model.TransformWindow(&window, points.data(), &err);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(points[0], 103.0);
    EXPECT_EQ(points[1], 55.75);
    // Covers the remaining pixels, up to column 4, row 4: x = (4 * 2 + 100) + 4 * 0.5 = 110 and y
    // = (4 * -0.25 + 50) + 4 * 3 = 61.
    EXPECT_TRUE(SameBits(points, AffineMapped(window, {2, 0.5, 100, -0.25, 3, 50})));
}

// What the rectangle's block and the window region hold, read while the transform runs (both are
// alive then) from the objects the call log names.
struct RectangleSeen {
    // Corners as x, y pairs, so eight numbers for the rectangle.
    std::vector<double> block;
    // Stays empty when no intersection was logged, as with a model of one piece.
    std::vector<double> region;
};

// Transform observer that walks the call log back to the rectangle's objects. It needs a running
// CallLog and a RectangleSeen as context. The corners are appended on each transform call, so it
// suits windows that are mapped in one call.
void ReadRectangle(const jxfr_XForm*, const Jgda_BaseData*, void* context)
{
    auto* seen = static_cast<RectangleSeen*>(context);
    for (int32_t i = 0; i < jtst_LogSize(); ++i) {
        const Jtst_Call call = jtst_LogAt(i);
        if (call.op == JTST_jmos_SingleCoordBlockToRegion) {
            const Jgda_BaseData* m = static_cast<const Jfga_CoordBlock*>(call.object)->matrices[0];
            for (int32_t k = 0; k < m->pointCount; ++k) {
                // Stride and yOffset are byte distances, so the address is computed on a char
                // pointer before it is read as a double.
                const char* base = reinterpret_cast<const char*>(m->data) + k * m->stride;
                seen->block.push_back(*reinterpret_cast<const double*>(base));
                seen->block.push_back(*reinterpret_cast<const double*>(base + m->yOffset));
            }
        }
        // Takes the region from the first intersection; later ones test the same window against
        // other pieces.
        if (call.op == JTST_jmos_PolyIntersect && seen->region.empty()) {
            seen->region = VerticesOf(static_cast<const Jmos_Region*>(call.object));
        }
    }
}

// The window call with its rectangle read; `firstCall` receives the first host call.
RectangleSeen WindowWatched(PiecewiseXForm& model, Jgda_Window window, std::vector<double>& points,
                            Jtst_Call* firstCall = nullptr)
{
    RectangleSeen seen;
    jtst_SetTransformObserver(&ReadRectangle, &seen);
    // The observer reads this log while the window call is still running, so logging has to start
    // before the call.
    CallLog log;
    model.TransformWindow(&window, points.data(), nullptr);
    log.Stop();
    // The observer holds the address of the local seen, so it must be removed before this function
    // returns.
    jtst_SetTransformObserver(nullptr, nullptr);
    if (firstCall != nullptr && !log.Calls().empty()) {
        *firstCall = log.Calls()[0];
    }
    return seen;
}

TEST_F(TransformWindowRoutes, RectangleFromTheIntegerPixelNumbers)
{
    // Piece 1 has to have a region: without one there is no intersection, and the window's region
    // could not be read.
    PiecewiseXForm model = MakeModel({{kIdentity, {}, {}}, {kIdentity, kBig, kBig}});
    std::vector<double> points(12, 0.0);
    Jtst_Call first{};
    const RectangleSeen seen = WindowWatched(model, Jgda_Window{3, 2, 10, 20}, points, &first);
    EXPECT_EQ(points[0], 10.0) << "no half-pixel offset";
    EXPECT_EQ(points[1], 20.0);
    // Columns 10 to 12 and rows 20 to 21, starting at minimum x and maximum y, then minimum y,
    // then over to maximum x. The far corner is (12, 21), not (13, 22): the rectangle joins pixel
    // numbers and adds no pixel width.
    const std::vector<double> corners = {10, 21, 10, 20, 12, 20, 12, 21};
    EXPECT_EQ(seen.block, corners);
    EXPECT_EQ(seen.region, corners);
    EXPECT_EQ(first.arg1, 4) << "a block of four points";
}

// The rectangle as the comparisons over every pixel in row order leave it: on a tie the later
// pixel, and after a NaN the next pixel.
std::vector<double> RectangleOfPass(const std::vector<double>& points)
{
    const double largest = std::numeric_limits<double>::max();
    // Each bound starts at the opposite extreme, so the first finite value replaces it. An
    // infinity need not: if each x is positive infinity, minX stays at the largest double while
    // maxX becomes infinite.
    double minX = largest, maxX = -largest, minY = largest, maxY = -largest;
    for (size_t k = 0; k < points.size(); k += 2) {
        const double x = points[k];
        const double y = points[k + 1];
        // The operand order is the point. On equal values x wins, so the last zero decides the
        // sign, where std::min(minX, x) would keep the earlier one. A NaN makes the comparison
        // false and is taken, then the next value replaces it: 3, NaN, 5 leaves 5, not 3.
        minX = x > minX ? minX : x;
        maxX = maxX > x ? maxX : x;
        minY = y > minY ? minY : y;
        maxY = maxY > y ? maxY : y;
    }
    // The corner order of the block, so the two can be compared directly.
    return {minX, maxY, minX, minY, maxX, minY, maxX, maxY};
}

// Zeros of both signs among the pixels, signs of every kind, sums that overflow and a NaN: the
// block holds the bits of the pass over every pixel, and the buffer the images of the mapped
// points that a batch gives them.
TEST_F(TransformWindowRoutes, RectangleBitsAreThoseOfThePassOverEveryPixel)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        Affine affine;
        Jgda_Window window;
    };
    // Small windows are enough to reach the special values. With the negative zero offset, column
    // 0 gives x = -0.0, which is also the largest x, so its sign ends up in the rectangle. With
    // the infinite coefficient, column 0 gives 0 * infinity, a NaN, at the start of each row. In
    // the overflow row, column 1 of row 0 already sums 1e308 + 1e308 to infinity.
    const Row rows[] = {
        {"zeros at the origin", {1, 0, 0, 0, 1, 0}, {3, 2, 0, 0}},
        {"negative zeros", {-0.0, 0, -0.0, 1, -0.0, -0.0}, {3, 3, 0, 0}},
        {"a zero inside the window", {1, 0, 0, 0, -1, 0}, {5, 5, -2, -2}},
        {"a negative zero offset", {-1, -0.0, -0.0, 0.5, -1, -0.0}, {4, 3, 0, 0}},
        {"a rotation", {0.8, -0.6, 3, 0.6, 0.8, -2}, {6, 5, -3, 4}},
        {"sums that overflow", {1e308, 1e308, 1e308, -1e308, 1, -1e308}, {3, 3, 0, 0}},
        {"an infinite coefficient", {inf, 0, 1, 0, 1, 0}, {3, 2, 0, 0}},
        {"a NaN coefficient", {1, nan, 0, 0, 1, 0}, {3, 2, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One piece means one transform call and no intersections, so the block is read once
        // whatever the rectangle holds.
        PiecewiseXForm model = MakeModel({{kIdentity, {}, {}}});
        model.SetupAppendedAffine(row.affine.data());
        const std::vector<double> mapped = AffineMapped(row.window, row.affine);
        std::vector<double> points(mapped.size(), 7.0);
        const RectangleSeen seen = WindowWatched(model, row.window, points);
        // Compared as bits because == treats zeros of both signs as equal and a NaN as different
        // from itself.
        EXPECT_TRUE(SameBits(seen.block, RectangleOfPass(mapped)));
        // The expected images come from a batch, not from mapped itself: even under an identity
        // transform a zero coefficient times an infinity is a NaN.
        std::vector<double> images = mapped;
        model.Transform(static_cast<int32_t>(images.size() / 2), images.data(), nullptr, nullptr);
        EXPECT_TRUE(SameBits(points, images));
    }
}

// A default-constructed model still applies its appended affine; with no piece to go on to, the
// pass's output is the final result.
TEST_F(TransformWindowRoutes, NoPiecesLeavesTheMappedPoints)
{
    PiecewiseXForm model;
    const double affine[6] = {0.5, 0.25, -3, 0.125, 2, 7};
    model.SetupAppendedAffine(affine);
    Jgda_Window window{5, 4, -2, 3};
    std::vector<double> points(40, 0.0);
    Jerr_ErrorReport* err = nullptr;
    model.TransformWindow(&window, points.data(), &err);
    EXPECT_EQ(err, nullptr);
    // The first pixel is column -2, row 3: x = (-2 * 0.5 - 3) + 3 * 0.25 = -3.25 and y = (-2 *
    // 0.125 + 7) + 3 * 2 = 12.75.
    EXPECT_TRUE(SameBits(points, AffineMapped(window, {0.5, 0.25, -3, 0.125, 2, 7})));
}

// Null arguments and windows without pixels are a quiet no-op, not an error.
TEST_F(TransformWindowRoutes, NothingToDo)
{
    PiecewiseXForm model = MakeModel({{ShiftOf(0), {}, {}}, {ShiftOf(1), kBig, kBig}});
    std::vector<double> points(8, -1.0);
    struct Row {
        const char* name;
        // False passes a null pointer in place of value; the buffer flag does the same for the
        // points.
        bool window;
        Jgda_Window value;
        bool buffer;
    };
    const Row rows[] = {{"null window", false, {2, 2, 0, 0}, true},      {"null buffer", true, {2, 2, 0, 0}, false},
                        {"no columns", true, {0, 2, 0, 0}, true},        {"no rows", true, {2, 0, 0, 0}, true},
                        {"negative columns", true, {-2, 2, 0, 0}, true}, {"negative rows", true, {2, -1, 0, 0}, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Jgda_Window window = row.value;
        Jerr_ErrorReport* err = reinterpret_cast<Jerr_ErrorReport*>(&points); // overwritten, not released
        CallLog log;
        model.TransformWindow(row.window ? &window : nullptr, row.buffer ? points.data() : nullptr, &err);
        log.Stop();
        // err started out non-null, so this proves that the early return clears it as well.
        EXPECT_EQ(err, nullptr);
        // Not even a report is created, so the arguments are checked before the first host call.
        EXPECT_EQ(log.Size(), 0);
        EXPECT_EQ(points, std::vector<double>(8, -1.0));
    }
}

// Under a rotation the rectangle is larger than the window's footprint; a triangle cutting it
// sends the window through the batch, whose result the window must equal.
TEST_F(TransformWindowRoutes, PerPointEqualsTheBatchOnTheMappedBuffer)
{
    const Affine rotation = {0.8, -0.6, 3, 0.6, 0.8, -2};
    // The two triangles split the square from 0 to 30 along its diagonal, and kBigger takes most
    // of what lies around them. Column 1, row 30 maps to (-14.2, 22.6), outside each region, so
    // piece 0 gets work too.
    PiecewiseXForm model = MakeModel({{ShiftOf(0), {}, {}},
                                      {{1.5, 0.25, 7, -0.5, 2, 1}, {0, 0, 30, 0, 0, 30}, {0, 0, 30, 0, 0, 30}},
                                      {{0.5, 0, -4, 0, 0.5, 9}, {30, 30, 0, 30, 30, 0}, {30, 30, 0, 30, 30, 0}},
                                      {ShiftOf(3), kBigger, kBigger}});
    model.SetupAppendedAffine(rotation.data());
    Jgda_Window window{40, 30, 1, 1};
    const std::vector<double> mapped = AffineMapped(window, rotation);
    std::vector<double> expected = mapped;
    model.Transform(static_cast<int32_t>(mapped.size() / 2), expected.data(), nullptr, nullptr);
    std::vector<double> points(mapped.size(), 0.0);
    Jerr_ErrorReport* err = nullptr;
    model.TransformWindow(&window, points.data(), &err);
    EXPECT_EQ(err, nullptr);
    EXPECT_TRUE(SameBits(points, expected));
    // Guards the comparison above, which would also hold if neither call had moved a point.
    EXPECT_FALSE(SameBits(points, mapped));
}

// 65536 * 32768 is 2147483648, one more than a signed 32-bit point count can hold. The product has
// to be checked before it is used as a count.
TEST_F(TransformWindowRoutes, WindowTooLargeForOneBatch)
{
    PiecewiseXForm model = MakeModel({{ShiftOf(0), {}, {}}});
    Jgda_Window window{65536, 32768, 0, 0};
    std::vector<double> points(4, -1.0); // never written: the call fails before the pass
    OwnedReport err;
    CallLog log;
    model.TransformWindow(&window, points.data(), err.Location());
    log.Stop();
    EXPECT_EQ(ChainMessages(err.Get()), (std::vector<std::string>{"Window has more pixels than a batch can hold"}));
    EXPECT_EQ(ChainFunctions(err.Get()), (std::vector<std::string>{"PiecewiseXForm::TransformWindow"}));
    EXPECT_EQ(ReportSeverity(err.Get()), 2);
    // Creating the report is the sole host call: the size is rejected before the block or region
    // exists, so there is nothing to release.
    EXPECT_EQ(log.Names(), "jerr_CreateErrorReport");
    EXPECT_EQ(points, std::vector<double>(4, -1.0));
    err.Reset();
    // Without a report to fill, the call must still stop before the pass, since the buffer has
    // room for just two points.
    model.TransformWindow(&window, points.data(), nullptr);
}

} // namespace
} // namespace pwtest
