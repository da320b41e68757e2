// Every host call of a point batch failing in turn: the report, what the output holds after it,
// and that nothing is left behind, on both routes.
#include <set>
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

struct FailureRow {
    Jtst_Operation op;
    int32_t nth;
    Jtst_FaultMode mode;
    std::vector<std::string> messages;  // the chain, newest first; empty for success
    std::vector<std::string> functions; // the chain's functions
    std::set<int> written;              // points holding their images afterwards
    int transformCalls;
};

const std::string kOp = "PiecewiseXForm::Transform";
const std::set<int> kNone = {};
const std::set<int> kPiece1 = {0, 3};
const std::set<int> kPieces1And2 = {0, 2, 3};
const std::set<int> kAll = {0, 1, 2, 3, 4};

// Piece 1 takes points 0 and 3, piece 2 point 2, piece 0 points 1 and 4: matrices and transforms
// 1, 2 and 3 belong to pieces 1, 2 and 0, and the fourth matrix release is the final one of null.
// clang-format off
const std::vector<FailureRow> kRows = {
    {JTST_jmsc_HeapCalloc, 1, JTST_FAULT_NULL, {"No memory"}, {kOp}, kNone, 0},
    {JTST_jmsc_HeapCalloc, 2, JTST_FAULT_NULL, {"No memory"}, {kOp}, kNone, 0},
    {JTST_jmsc_HeapCalloc, 3, JTST_FAULT_NULL, {"No memory"}, {kOp}, kNone, 0},
    {JTST_jgda_BaseDataCreate, 1, JTST_FAULT_BOTH, {"No memory", "injected fault"}, {kOp, "jgda_BaseDataCreate"}, kNone, 0},
    {JTST_jgda_BaseDataCreate, 1, JTST_FAULT_REPORT, {"No memory", "injected fault"}, {kOp, "jgda_BaseDataCreate"}, kNone, 0},
    {JTST_jgda_BaseDataCreate, 1, JTST_FAULT_NULL, {"No memory"}, {kOp}, kNone, 0},
    {JTST_jgda_BaseDataCreate, 2, JTST_FAULT_BOTH, {"No memory", "injected fault"}, {kOp, "jgda_BaseDataCreate"}, kPiece1, 1},
    {JTST_jgda_BaseDataCreate, 3, JTST_FAULT_BOTH, {"No memory", "injected fault"}, {kOp, "jgda_BaseDataCreate"}, kPieces1And2, 2},
    {JTST_jxfr_Transform, 1, JTST_FAULT_REPORT, {"jxfr_Transform failed.", "injected fault"}, {kOp, "jxfr_Transform"}, kNone, 1},
    {JTST_jxfr_Transform, 1, JTST_FAULT_BOTH, {"jxfr_Transform failed.", "injected fault"}, {kOp, "jxfr_Transform"}, kNone, 1},
    // A transform that answers -1 without a report has not mapped the points either.
    {JTST_jxfr_Transform, 1, JTST_FAULT_NULL, {"jxfr_Transform failed."}, {kOp}, kNone, 1},
    {JTST_jxfr_Transform, 2, JTST_FAULT_REPORT, {"jxfr_Transform failed.", "injected fault"}, {kOp, "jxfr_Transform"}, kPiece1, 2},
    {JTST_jxfr_Transform, 3, JTST_FAULT_REPORT, {"jxfr_Transform failed.", "injected fault"}, {kOp, "jxfr_Transform"}, kPieces1And2, 3},
    // What a release reports is dropped, never taken for a later step's failure.
    {JTST_jgda_BaseDataDelete, 1, JTST_FAULT_REPORT, {}, {}, kAll, 3},
    {JTST_jgda_BaseDataDelete, 2, JTST_FAULT_REPORT, {}, {}, kAll, 3},
    {JTST_jgda_BaseDataDelete, 3, JTST_FAULT_REPORT, {}, {}, kAll, 3},
    {JTST_jgda_BaseDataDelete, 4, JTST_FAULT_REPORT, {}, {}, kAll, 3},
    {JTST_jgda_BaseDataDelete, 1, JTST_FAULT_BOTH, {}, {}, kAll, 3},
};
// clang-format on

const std::vector<double> kInput = {1, 1, 50, 50, 105, 105, 2, 2, 60, 60};
const int kPieceOfPoint[5] = {1, 0, 2, 1, 0};

class TransformFailures : public HostFixture, public ::testing::WithParamInterface<Way> {};

TEST_P(TransformFailures, EachFailingCallInTurn)
{
    const Way way = GetParam();
    PiecewiseXForm model = MakeModel({{ShiftOf(0), {}, {}},
                                      {ShiftOf(1), Rectangle(0, 0, 10, 10), Rectangle(0, 0, 10, 10)},
                                      {ShiftOf(2), Rectangle(100, 100, 110, 110), Rectangle(100, 100, 110, 110)}});
    const LiveCounts withModel = LiveCounts::Now();
    for (const FailureRow& row : kRows) {
        for (bool inPlace : {false, true}) {
            for (bool withErr : {true, false}) {
                SCOPED_TRACE(std::string(jtst_OperationName(row.op)) + " #" + std::to_string(row.nth) + " mode " +
                             std::to_string(row.mode) + (inPlace ? ", in place" : ", separate output") +
                             (withErr ? ", err given" : ", err null") + ", " + WayName(way));
                std::vector<double> buffer = kInput;
                std::vector<double> output(kInput.size(), -5.0);
                OwnedReport err;
                jtst_FailCall(row.op, row.nth, row.mode);
                CallLog log;
                MapBatch(way, model, 5, buffer.data(), inPlace ? nullptr : output.data(),
                         withErr ? err.Location() : nullptr);
                log.Stop();
                EXPECT_EQ(jtst_PendingFaults(), 0) << "the planned fault never triggered";
                jtst_ClearFaults();

                if (withErr) {
                    ExpectChain(err.Get(), row.messages, row.functions);
                }
                EXPECT_EQ(log.Count(JTST_jxfr_Transform), row.transformCalls);
                const std::vector<double>& result = inPlace ? buffer : output;
                for (int j = 0; j < 5; ++j) {
                    const double x = kInput[2 * j];
                    const double y = kInput[2 * j + 1];
                    std::array<double, 2> expected{inPlace ? x : -5.0, inPlace ? y : -5.0};
                    if (row.written.count(j) != 0) {
                        expected = Shifted(kPieceOfPoint[j], x, y);
                    }
                    EXPECT_EQ(result[2 * j], expected[0]) << "point " << j;
                    EXPECT_EQ(result[2 * j + 1], expected[1]) << "point " << j;
                }
                if (!inPlace) {
                    EXPECT_EQ(buffer, kInput) << "the input changed";
                }
                err.Reset();
                EXPECT_TRUE(SameLiveCounts(withModel, LiveCounts::Now()));
            }
        }
    }
}

// With more pieces than points the grid route has no room for a counter per piece and takes each
// piece's points through a sorted index list instead: a failing step still leaves exactly the
// images of the pieces completed before it, and nothing behind.
TEST_P(TransformFailures, MorePiecesThanPoints)
{
    const Way way = GetParam();
    std::vector<PieceSpec> specs{{ShiftOf(0), {}, {}}};
    for (int i = 1; i <= 5; ++i) {
        specs.push_back(
            {ShiftOf(i), Rectangle(20.0 * i, 0, 20.0 * i + 10, 10), Rectangle(20.0 * i, 0, 20.0 * i + 10, 10)});
    }
    PiecewiseXForm model = MakeModel(specs);
    const LiveCounts withModel = LiveCounts::Now();
    // Pieces 3, 1, 5 and 1: the calls go to pieces 1 (points 1 and 3), 3 (point 0), then 5 (point 2).
    const std::vector<double> input = {65, 5, 25, 5, 105, 5, 22, 5};
    const int pieceOfPoint[4] = {3, 1, 5, 1};
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(std::string(inPlace ? "in place, " : "separate output, ") + WayName(way));
        std::vector<double> buffer = input;
        std::vector<double> output(input.size(), -5.0);
        OwnedReport err;
        jtst_FailCall(JTST_jxfr_Transform, 2, JTST_FAULT_REPORT);
        CallLog log;
        MapBatch(way, model, 4, buffer.data(), inPlace ? nullptr : output.data(), err.Location());
        log.Stop();
        EXPECT_EQ(jtst_PendingFaults(), 0) << "the planned fault never triggered";
        jtst_ClearFaults();
        EXPECT_EQ(ChainMessages(err.Get()), (std::vector<std::string>{"jxfr_Transform failed.", "injected fault"}));
        EXPECT_EQ(log.Count(JTST_jxfr_Transform), 2);
        const std::vector<double>& result = inPlace ? buffer : output;
        for (int j = 0; j < 4; ++j) {
            const double x = input[2 * j];
            const double y = input[2 * j + 1];
            std::array<double, 2> expected{inPlace ? x : -5.0, inPlace ? y : -5.0};
            if (pieceOfPoint[j] == 1) {
                expected = Shifted(1, x, y);
            }
            EXPECT_EQ(result[2 * j], expected[0]) << "point " << j;
            EXPECT_EQ(result[2 * j + 1], expected[1]) << "point " << j;
        }
        err.Reset();
        EXPECT_TRUE(SameLiveCounts(withModel, LiveCounts::Now()));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TransformFailures, ::testing::ValuesIn(kAllWays),
                         [](const ::testing::TestParamInfo<Way>& way) { return std::string(WayName(way.param)); });

// A failure's report carries the line of the statement that made it: each failing place has its
// own, on either route the same.
TEST(TransformFailureLines, EachPlaceHasItsOwnLineOnBothRoutes)
{
    PiecewiseXForm model = MakeModel({{ShiftOf(0), {}, {}},
                                      {ShiftOf(1), Rectangle(0, 0, 10, 10), Rectangle(0, 0, 10, 10)},
                                      {ShiftOf(2), Rectangle(100, 100, 110, 110), Rectangle(100, 100, 110, 110)}});
    struct Place {
        Jtst_Operation op;
        int32_t nth;
    };
    const Place places[] = {{JTST_jmsc_HeapCalloc, 1},
                            {JTST_jgda_BaseDataCreate, 1},
                            {JTST_jxfr_Transform, 1},
                            {JTST_jgda_BaseDataCreate, 3},
                            {JTST_jxfr_Transform, 3}};
    std::set<int32_t> lines;
    for (const Place& place : places) {
        int32_t lineOnRoute[2] = {0, 0};
        for (int route = 0; route < 2; ++route) {
            std::vector<double> buffer = kInput;
            OwnedReport err;
            jtst_FailCall(place.op, place.nth, JTST_FAULT_BOTH);
            MapBatch(route == 0 ? Way::Scan : Way::Grid, model, 5, buffer.data(), nullptr, err.Location());
            jtst_ClearFaults();
            lineOnRoute[route] = ReportLine(err.Get());
        }
        EXPECT_GT(lineOnRoute[0], 0);
        EXPECT_EQ(lineOnRoute[0], lineOnRoute[1]) << jtst_OperationName(place.op) << " #" << place.nth;
        lines.insert(lineOnRoute[0]);
    }
    EXPECT_EQ(lines.size(), 5u) << "two failing places share a line";
}

} // namespace
} // namespace pwtest
