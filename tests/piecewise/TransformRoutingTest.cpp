// Which piece maps each point of a batch, and what each transform call receives.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/testing.h"
#include "piecewise/PiecewiseXForm.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"
#include "TransformSupport.h"

namespace pwtest {
namespace {

// Runs point batches through small piecewise models and checks both the results and the host calls
// made on the way. The routing table gives, for each batch, the expected transform calls, and one
// parameterised test runs every row through the member function and both forced routes, in place
// and with a separate output. Each piece shifts points by its own amount, so an image shows which
// piece made it. A transform watch and a call log record the batch while it runs, so both must
// exist before the mapping call. The remaining tests pin down the exact call order, the inputs
// that do nothing, the empty model and a region without vertices.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One expected transform call. A piece receives its points gathered together, so the list shows
// both the selection and that input order is kept.
struct Call {
    int piece;
    std::vector<int> points; // input indices, in the order the transform receives them
};

// One row of the table. The number of sources is the number of pieces, and the calls of a row
// together name every input index exactly once.
struct RoutingCase {
    const char* name;
    std::vector<std::vector<double>> sources; // piece i's source outline; empty for none
    std::vector<double> points;               // x, y pairs
    std::vector<Call> calls;                  // every transform call, in order
    // Counts only points that passed a piece's bounding box, so it also shows that the box test
    // spares region tests.
    int pointInPolygonTests;
};

// Piece 1's region is the square (0,0)-(10,10), piece 2's the square (5,5)-(15,15), unless a case
// says otherwise; piece 0's region is never consulted.
const std::vector<double> kSquareA = Rectangle(0, 0, 10, 10);
// Shares (5,5)-(10,10) with the first square, so points there could go to either piece.
const std::vector<double> kSquareB = Rectangle(5, 5, 15, 15);
const std::vector<double> kFarSquare = Rectangle(100, 100, 110, 110);
// Fills only half of its bounding box, so a point such as (10,10) passes the box and is still
// refused by the region.
const std::vector<double> kTriangle = {0, 0, 10, 0, 0, 10};

// Calls run from piece 1 upwards, with piece 0 last for what is left. In the overlap row, (7,7),
// (2,2) and (10,10) pass the first box and are taken there, (12,12) passes only the second, and
// (20,20) passes neither: 3 + 1 = 4 region tests. In the vertex row all four points reach the
// triangle, which refuses (10,10), and the square then tests that one: 4 + 1 = 5.
const std::vector<RoutingCase> kRoutingCases = {
    {"one piece goes through piece 0 without a region test", {kSquareA}, {1, 1, 50, 50, 5, 5}, {{0, {0, 1, 2}}}, 0},
    {"no piece from 1 onwards has a region: piece 0 without scratch", {{}, {}, {}}, {1, 1, 50, 50}, {{0, {0, 1}}}, 0},
    {"piece 2 takes points 0 and 3 of five",
     {{}, kFarSquare, kSquareA},
     {1, 1, 20, 20, 30, 30, 5, 5, 40, 40},
     {{2, {0, 3}}, {0, {1, 2, 4}}},
     2},
    {"overlap goes to the lowest piece",
     {{}, kSquareA, kSquareB},
     {7, 7, 12, 12, 2, 2, 20, 20, 10, 10},
     {{1, {0, 2, 4}}, {2, {1}}, {0, {3}}},
     4},
    {"a piece without a region takes nothing",
     {{}, {}, kSquareA},
     {1, 1, 20, 20, 3, 3, 4, 4},
     {{2, {0, 2, 3}}, {0, {1}}},
     3},
    {"piece 0 is not called when the others take every point",
     {{}, kSquareA, kFarSquare},
     {1, 1, 105, 105, 9, 2, 100, 110},
     {{1, {0, 2}}, {2, {1, 3}}},
     4},
    // The triangle's box is (0,0)-(10,10): (10,10) lies on its corner, (10,5) and (0,7) on its
    // edges, and (NaN, 5), (5, NaN) pass the box test; all of them and (5,5) reach the region
    // test, which takes the two on the triangle's boundary. (10.5, 5) and (11, 11) do not.
    {"points on the box and with NaN reach the region test",
     {{}, kTriangle},
     {10, 10, 10, 5, 0, 7, kNaN, 5, 5, kNaN, 10.5, 5, 5, 5, 11, 11},
     {{1, {2, 6}}, {0, {0, 1, 3, 4, 5, 7}}},
     6},
    {"a point on a vertex is inside",
     {{}, kTriangle, kSquareA},
     {10, 0, 0, 10, 0, 0, 10, 10},
     {{1, {0, 1, 2}}, {2, {3}}},
     5},
};

class TransformRouting : public HostFixture, public ::testing::WithParamInterface<Way> {};

// The image that a piece gives a point, written the way the output holds it.
std::array<double, 2> Expected(int piece, double x, double y)
{
    return Shifted(piece, x, y);
}

// NaN matches NaN here, because plain equality would fail the NaN points even when they are mapped
// as expected. Zeros of either sign also match, unlike in SameBits.
bool SamePoint(const std::array<double, 2>& a, double x, double y)
{
    auto same = [](double u, double v) { return (std::isnan(u) && std::isnan(v)) || u == v; };
    return same(a[0], x) && same(a[1], y);
}

TEST_P(TransformRouting, EachPointThroughItsPiece)
{
    const Way way = GetParam();
    for (const RoutingCase& c : kRoutingCases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", separate output") + ", " + WayName(way));
            std::vector<PieceSpec> specs;
            for (size_t i = 0; i < c.sources.size(); ++i) {
                specs.push_back({ShiftOf(static_cast<int>(i)), c.sources[i], c.sources[i]});
            }
            PiecewiseXForm model = MakeModel(specs);
            // The untouched copy supplies the expected values, since an in-place run overwrites
            // the buffer.
            const std::vector<double> input = c.points;
            std::vector<double> buffer = input;
            // No expected image has -7 as a coordinate, so a slot that was never written fails the
            // comparison.
            std::vector<double> output(input.size(), -7.0);
            const int32_t n = static_cast<int32_t>(input.size() / 2);

            Jerr_ErrorReport* err = nullptr;
            TransformWatch watch;
            CallLog log;
            MapBatch(way, model, n, buffer.data(), inPlace ? nullptr : output.data(), &err);
            // Recording ends with the batch, so releasing the report below cannot enter the
            // counts.
            log.Stop();
            EXPECT_EQ(err, nullptr) << DescribeChain(err);
            jerr_DeleteErrorReportEx(&err);

            const std::vector<double>& result = inPlace ? buffer : output;
            if (!inPlace) {
                EXPECT_TRUE(SameBits(buffer, input)) << "the input buffer changed";
            }
            // Fatal because the loop indexes both lists by k. A mismatch ends the test for this
            // way, later rows included.
            ASSERT_EQ(watch.Calls().size(), c.calls.size());
            for (size_t k = 0; k < c.calls.size(); ++k) {
                const SeenTransform& seen = watch.Calls()[k];
                EXPECT_EQ(PieceOfXForm(model, seen.xform), c.calls[k].piece) << "call " << k;
                ASSERT_EQ(seen.points.size(), c.calls[k].points.size()) << "call " << k;
                for (size_t q = 0; q < seen.points.size(); ++q) {
                    // Maps the place within the call back to the point's place in the batch, whose
                    // coordinates are at 2j and 2j + 1.
                    const int j = c.calls[k].points[q];
                    EXPECT_TRUE(SamePoint(seen.points[q], input[2 * j], input[2 * j + 1]))
                        << "call " << k << " place " << q << " should hold point " << j;
                    const std::array<double, 2> image = Expected(c.calls[k].piece, input[2 * j], input[2 * j + 1]);
                    EXPECT_TRUE(SamePoint(image, result[2 * j], result[2 * j + 1]))
                        << "point " << j << " should be (" << image[0] << ", " << image[1] << "), is (" << result[2 * j]
                        << ", " << result[2 * j + 1] << ")";
                }
            }
            // The same count is expected of all three ways, so a route may not save or add region
            // tests.
            EXPECT_EQ(log.Count(JTST_jmos_PointInsidePoly), c.pointInPolygonTests);
            EXPECT_EQ(log.Count(JTST_jxfr_Transform), static_cast<int>(c.calls.size()));
            EXPECT_EQ(log.Count(JTST_jgda_BaseDataCreate), static_cast<int>(c.calls.size()));
            // Scratch only where a piece from 1 onwards has a region to test.
            const bool anyRegion =
                std::any_of(c.sources.begin() + 1, c.sources.end(), [](const auto& s) { return !s.empty(); });
            // With a single piece the range searched above is empty, so no allocation is expected.
            EXPECT_EQ(log.Count(JTST_jmsc_HeapCalloc), anyRegion ? 3 : 0);
            EXPECT_EQ(log.Count(JTST_jmsc_HeapFree), anyRegion ? 3 : 0);
        }
    }
}

// The way's name becomes the suffix of the test name, so a single route can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Ways, TransformRouting, ::testing::ValuesIn(kAllWays),
                         [](const ::testing::TestParamInfo<Way>& way) { return std::string(WayName(way.param)); });

class TransformCalls : public HostFixture {};

// The host calls of one batch, in order, for a model of three pieces where piece 1 takes one
// point and piece 0 the other.
TEST_F(TransformCalls, ScratchMatricesAndReleasesInOrder)
{
    PiecewiseXForm model =
        MakeModel({{ShiftOf(0), {}, {}}, {ShiftOf(1), kSquareA, kSquareA}, {ShiftOf(2), kFarSquare, kFarSquare}});
    std::vector<double> points = {1, 1, 50, 50};
    CallLog log;
    model.Transform(2, points.data(), nullptr, nullptr);
    log.Stop();
    // Three scratch blocks come first, then one region test: (1,1) passes piece 1's box, while
    // (50,50) passes no box. Each transform has its own create and delete around it, and the
    // scratch is freed after the extra delete.
    EXPECT_EQ(log.Names(), "jmsc_HeapCalloc jmsc_HeapCalloc jmsc_HeapCalloc jmos_PointInsidePoly jgda_BaseDataCreate "
                           "jxfr_Transform jgda_BaseDataDelete jgda_BaseDataCreate jxfr_Transform jgda_BaseDataDelete "
                           "jgda_BaseDataDelete jmsc_HeapFree jmsc_HeapFree jmsc_HeapFree");
    const std::vector<Jtst_Call> calls = log.Calls();
    // Fatal because the checks below use fixed indices into this list.
    ASSERT_EQ(calls.size(), 14u);
    // For two points the first block is 4 by 8, room for their four doubles. The other two are 2
    // by 4 each.
    EXPECT_EQ(calls[0].arg1, 4);
    EXPECT_EQ(calls[0].arg2, 8);
    EXPECT_EQ(calls[1].arg1, 2);
    EXPECT_EQ(calls[1].arg2, 4);
    EXPECT_EQ(calls[2].arg1, 2);
    EXPECT_EQ(calls[2].arg2, 4);
    EXPECT_EQ(calls[3].object, ModelAccess::SourceRegions(model)[1]->polygons);
    EXPECT_EQ(calls[4].arg1, 1);
    EXPECT_EQ(calls[5].object, ModelAccess::XForms(model)[1]);
    EXPECT_EQ(calls[7].arg1, 1);
    EXPECT_EQ(calls[8].object, ModelAccess::XForms(model)[0]);
    EXPECT_EQ(calls[10].object, nullptr) << "the last release is handed no matrix";
    // Piece 1 gives (1 + 2000, 1 - 2) and piece 0 gives (50 + 1000, 50 - 1), each back in its
    // point's own place.
    EXPECT_EQ(points, (std::vector<double>{2001, -1, 1050, 49}));
}

TEST_F(TransformCalls, NoPointsOrNoInputDoNothing)
{
    PiecewiseXForm model = MakeModel({{ShiftOf(0), {}, {}}, {ShiftOf(1), kSquareA, kSquareA}});
    std::vector<double> points = {1, 1, 2, 2};
    std::vector<double> output = {-1, -1, -1, -1};
    struct Row {
        const char* name;
        int32_t n;
        double* input;
    };
    // Each row must return before any host call, yet still set the error pointer to null, which is
    // why that pointer starts out non-null.
    for (const Row& row : {Row{"zero points", 0, points.data()}, Row{"negative count", -3, points.data()},
                           Row{"null input", 2, nullptr}}) {
        SCOPED_TRACE(row.name);
        Jerr_ErrorReport* err = reinterpret_cast<Jerr_ErrorReport*>(&output); // overwritten, not released
        CallLog log;
        model.Transform(row.n, row.input, output.data(), &err);
        log.Stop();
        EXPECT_EQ(err, nullptr);
        EXPECT_EQ(log.Size(), 0);
        EXPECT_EQ(output, (std::vector<double>{-1, -1, -1, -1}));
        EXPECT_EQ(points, (std::vector<double>{1, 1, 2, 2}));
    }
}

TEST_F(TransformCalls, EmptyModelFailsAndWritesNothing)
{
    PiecewiseXForm model;
    std::vector<double> points = {1, 2, 3, 4};
    std::vector<double> output = {-1, -1, -1, -1};
    OwnedReport err;
    CallLog log;
    model.Transform(2, points.data(), output.data(), err.Location());
    log.Stop();
    // The expected line is read from the report itself, so only the function, code, message and
    // chain length are really checked.
    EXPECT_EQ(ReportChain(err.Get()), (std::vector<ReportEntry>{{"PiecewiseXForm::Transform", ReportLine(err.Get()), 2,
                                                                 "Empty geometric model"}}));
    EXPECT_EQ(log.Names(), "jerr_CreateErrorReport");
    EXPECT_EQ(output, (std::vector<double>{-1, -1, -1, -1}));
    // Lets go of the first report, so that the baseline check at the end is not disturbed by it.
    err.Reset();

    // Without an error argument the report is made and released again.
    model.Transform(2, points.data(), nullptr, nullptr);
    EXPECT_EQ(points, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(AtBaseline());
}

// A region without vertices has no box: its piece takes no point and is never called.
TEST_F(TransformCalls, RegionWithoutVerticesTakesNothing)
{
    PiecewiseXForm model = MakeModel({{ShiftOf(0), {}, {}}, {ShiftOf(1), kSquareA, kSquareA}});
    // This is the model's own region, so the edit below changes what the model sees. Its polygons
    // stay as they were, and all five points lie inside them, so only the zero count can keep
    // piece 1 from taking them.
    Jmos_Region* region = ModelAccess::SourceRegions(model)[1];
    const int32_t vertexCount = region->vertexCount;
    region->vertexCount = 0;
    for (Way way : kAllWays) {
        SCOPED_TRACE(WayName(way));
        std::vector<double> points = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
        TransformWatch watch;
        CallLog log;
        MapBatch(way, model, 5, points.data(), nullptr, nullptr);
        log.Stop();
        EXPECT_EQ(log.Count(JTST_jmos_PointInsidePoly), 0);
        ASSERT_EQ(watch.Calls().size(), 1u);
        EXPECT_EQ(watch.Calls()[0].xform, ModelAccess::XForms(model)[0]);
        // Every point carries piece 0's shift: (1,1) becomes (1001,0), where piece 1 would have
        // given (2001,-1).
        EXPECT_EQ(points, (std::vector<double>{1001, 0, 1002, 1, 1003, 2, 1004, 3, 1005, 4}));
    }
    region->vertexCount = vertexCount;
}

} // namespace
} // namespace pwtest
