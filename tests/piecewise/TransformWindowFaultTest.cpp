// Every host call of a raster window failing in turn: the report, what the buffer holds after
// it, and that nothing is left behind.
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

// Drives one table through a single test: each row plans a fault in one host call, maps a fresh
// window and compares the report chain, the bits of the point buffer and the live object counts
// with what the row expects. Expected() rebuilds the buffer from the affine-mapped points and the
// row's State, so a row says how far the work got before the fault. The order inside the loop
// matters: counts first, then the model, then the fault, then the call. The model and report must
// be gone before the counts are compared again.
const std::string kWindowOp = "PiecewiseXForm::TransformWindow";
const std::string kBatchOp = "PiecewiseXForm::Transform";

// Two models over the window of 10 x 10 pixels from (5, 5): in the first, piece 1's square holds
// the whole window; in the second, piece 1's small square cuts it and piece 2's holds the rest.
enum class Model { Whole, Cut };
// What the buffer holds afterwards: the affine-mapped points, the images of the whole window
// under one piece, or the batch's images of the pieces listed.
enum class State { Mapped, WholeByPiece0, WholeByPiece1, WholeByPiece2, CutPiece1Only, CutAll };

// One row of the table. The two string lists run from the outermost report inwards, and both are
// empty where the fault must not surface as an error.
struct WindowFailure {
    Model model;
    Jtst_Operation op;
    // Counts calls of op from 1. In the cut model the second jgda_BaseDataCreate belongs to the
    // second piece's points, so failing it leaves piece 1's images in place.
    int32_t nth;
    // Decides the depth of the chain: the NULL rows end at the class's own message, while in the
    // failing REPORT and BOTH rows the host's "injected fault" follows as the innermost entry.
    Jtst_FaultMode mode;
    std::vector<std::string> messages;
    // Pairs with messages by position. A failure inside the batch has kWindowOp first and kBatchOp
    // second, since the window wraps the batch's report.
    std::vector<std::string> functions;
    State state;
};

// clang-format off
const std::vector<WindowFailure> kRows = {
    {Model::Whole, JTST_jfga_BaseCoordBlockCreate, 1, JTST_FAULT_BOTH, {"jfga_CoordBlockCreate failed", "injected fault"}, {kWindowOp, "jfga_BaseCoordBlockCreate"}, State::Mapped},
    {Model::Whole, JTST_jfga_BaseCoordBlockCreate, 1, JTST_FAULT_NULL, {"jfga_CoordBlockCreate failed"}, {kWindowOp}, State::Mapped},
    {Model::Whole, JTST_jfga_BaseCoordBlockCreate, 1, JTST_FAULT_REPORT, {"jfga_CoordBlockCreate failed", "injected fault"}, {kWindowOp, "jfga_BaseCoordBlockCreate"}, State::Mapped},
    {Model::Whole, JTST_jmos_SingleCoordBlockToRegion, 1, JTST_FAULT_BOTH, {"jmos_SingleCoordBlockToRegion failed", "injected fault"}, {kWindowOp, "jmos_SingleCoordBlockToRegion"}, State::Mapped},
    {Model::Whole, JTST_jmos_SingleCoordBlockToRegion, 1, JTST_FAULT_REPORT, {"jmos_SingleCoordBlockToRegion failed", "injected fault"}, {kWindowOp, "jmos_SingleCoordBlockToRegion"}, State::Mapped},
    {Model::Whole, JTST_jmos_SingleCoordBlockToRegion, 1, JTST_FAULT_NULL, {"jmos_SingleCoordBlockToRegion failed"}, {kWindowOp}, State::Mapped},
    {Model::Whole, JTST_jgda_BaseDataCreate, 1, JTST_FAULT_BOTH, {"No memory", "injected fault"}, {kWindowOp, "jgda_BaseDataCreate"}, State::Mapped},
    {Model::Whole, JTST_jgda_BaseDataCreate, 1, JTST_FAULT_REPORT, {"No memory", "injected fault"}, {kWindowOp, "jgda_BaseDataCreate"}, State::Mapped},
    {Model::Whole, JTST_jgda_BaseDataCreate, 1, JTST_FAULT_NULL, {"No memory"}, {kWindowOp}, State::Mapped},
    {Model::Whole, JTST_jxfr_Transform, 1, JTST_FAULT_REPORT, {"jxfr_Transform failed.", "injected fault"}, {kWindowOp, "jxfr_Transform"}, State::Mapped},
    {Model::Whole, JTST_jxfr_Transform, 1, JTST_FAULT_BOTH, {"jxfr_Transform failed.", "injected fault"}, {kWindowOp, "jxfr_Transform"}, State::Mapped},
    // Not failures: a failed intersection counts as not meeting; releases report nothing.
    {Model::Whole, JTST_jmos_PolyIntersect, 1, JTST_FAULT_BOTH, {}, {}, State::WholeByPiece0},
    {Model::Whole, JTST_jmos_PolyIntersect, 1, JTST_FAULT_REPORT, {}, {}, State::WholeByPiece1},
    {Model::Whole, JTST_jgda_BaseDataDelete, 1, JTST_FAULT_REPORT, {}, {}, State::WholeByPiece1},
    {Model::Whole, JTST_jfga_CoordBlockDelete, 1, JTST_FAULT_REPORT, {}, {}, State::WholeByPiece1},
    {Model::Cut, JTST_jmos_PolyIntersect, 1, JTST_FAULT_BOTH, {}, {}, State::WholeByPiece2},
    {Model::Cut, JTST_jmsc_HeapCalloc, 1, JTST_FAULT_NULL, {"PiecewiseXForm::Transform failed", "No memory"}, {kWindowOp, kBatchOp}, State::Mapped},
    {Model::Cut, JTST_jmsc_HeapCalloc, 3, JTST_FAULT_NULL, {"PiecewiseXForm::Transform failed", "No memory"}, {kWindowOp, kBatchOp}, State::Mapped},
    {Model::Cut, JTST_jgda_BaseDataCreate, 1, JTST_FAULT_BOTH, {"PiecewiseXForm::Transform failed", "No memory", "injected fault"}, {kWindowOp, kBatchOp, "jgda_BaseDataCreate"}, State::Mapped},
    {Model::Cut, JTST_jxfr_Transform, 1, JTST_FAULT_REPORT, {"PiecewiseXForm::Transform failed", "jxfr_Transform failed.", "injected fault"}, {kWindowOp, kBatchOp, "jxfr_Transform"}, State::Mapped},
    {Model::Cut, JTST_jgda_BaseDataCreate, 2, JTST_FAULT_BOTH, {"PiecewiseXForm::Transform failed", "No memory", "injected fault"}, {kWindowOp, kBatchOp, "jgda_BaseDataCreate"}, State::CutPiece1Only},
    {Model::Cut, JTST_jxfr_Transform, 2, JTST_FAULT_REPORT, {"PiecewiseXForm::Transform failed", "jxfr_Transform failed.", "injected fault"}, {kWindowOp, kBatchOp, "jxfr_Transform"}, State::CutPiece1Only},
    {Model::Cut, JTST_jgda_BaseDataDelete, 1, JTST_FAULT_REPORT, {}, {}, State::CutAll},
};
// clang-format on

PiecewiseXForm MakeWindowModel(Model model)
{
    // Pixels 5 to 14 on both axes lie well inside 0 to 50, so no edge case mixes into the
    // whole-window rows.
    const std::vector<double> big = Rectangle(0, 0, 50, 50);
    if (model == Model::Whole) {
        return MakeModel({{ShiftOf(0), {}, {}}, {ShiftOf(1), big, big}});
    }
    // Ends at 10, so columns and rows 5 to 10 fall to piece 1: 36 of the 100 points. The other 64
    // are left for piece 2.
    const std::vector<double> small = Rectangle(0, 0, 10, 10);
    return MakeModel({{ShiftOf(0), {}, {}}, {ShiftOf(1), small, small}, {ShiftOf(2), big, big}});
}

// Builds the buffer a row must end with. Under CutAll the point (5, 5) goes to piece 1 and becomes
// (2005, 3), while (11, 5) goes to piece 2 and becomes (3011, 2).
std::vector<double> Expected(State state, const std::vector<double>& mapped)
{
    std::vector<double> out = mapped;
    for (size_t k = 0; k < mapped.size(); k += 2) {
        const double x = mapped[k];
        const double y = mapped[k + 1];
        // The edge at 10 counts as inside, matching the batch. No lower bound is needed because
        // the window starts at 5.
        const bool inSmall = x <= 10 && y <= 10;
        // Stays -1 for a point that no transform reached, which keeps its affine-mapped value.
        int piece = -1;
        switch (state) {
        case State::Mapped:
            break;
        case State::WholeByPiece0:
            piece = 0;
            break;
        case State::WholeByPiece1:
            piece = 1;
            break;
        case State::WholeByPiece2:
            piece = 2;
            break;
        case State::CutPiece1Only:
            // The second piece's transform failed after piece 1's images were written back, so
            // just the points outside the small square are still unmapped.
            piece = inSmall ? 1 : -1;
            break;
        case State::CutAll:
            piece = inSmall ? 1 : 2;
            break;
        }
        if (piece >= 0) {
            const auto image = Shifted(piece, x, y);
            out[k] = image[0];
            out[k + 1] = image[1];
        }
    }
    return out;
}

class TransformWindowFailures : public HostFixture {};

TEST_F(TransformWindowFailures, EachFailingCallInTurn)
{
    for (const WindowFailure& row : kRows) {
        // The null pass proves that the buffer and the clean-up do not depend on the caller asking
        // for a report.
        for (bool withErr : {true, false}) {
            SCOPED_TRACE(std::string(row.model == Model::Whole ? "whole" : "cut") + " window, " +
                         jtst_OperationName(row.op) + " #" + std::to_string(row.nth) + " mode " +
                         std::to_string(row.mode) + (withErr ? ", err given" : ", err null"));
            // Taken before the model exists, so the final comparison covers the model's own
            // objects as well as those of the call.
            const LiveCounts before = LiveCounts::Now();
            {
                PiecewiseXForm model = MakeWindowModel(row.model);
                Jgda_Window window{10, 10, 5, 5};
                // The model has no appended affine, so the mapped points are the pixel numbers
                // themselves, row by row with x before y. Row 1, column 2 is point 12, at (7, 6).
                const std::vector<double> mapped = [&] {
                    std::vector<double> p;
                    for (int r = 0; r < 10; ++r) {
                        for (int c = 0; c < 10; ++c) {
                            p.push_back(5.0 + c);
                            p.push_back(5.0 + r);
                        }
                    }
                    return p;
                }();
                // No expected value is -9: mapped coordinates start at 5 and the lowest image is y
                // = 2. A -9 left behind therefore means the affine pass did not write that place.
                std::vector<double> points(mapped.size(), -9.0);
                OwnedReport err;
                // Planned after the model is built, so host calls made while building it cannot
                // use up the fault.
                jtst_FailCall(row.op, row.nth, row.mode);
                model.TransformWindow(&window, points.data(), withErr ? err.Location() : nullptr);
                // Without this check, a row that expects no report and a fully mapped window would
                // also pass if its fault never fired.
                EXPECT_EQ(jtst_PendingFaults(), 0) << "the planned fault never triggered";
                jtst_ClearFaults();
                if (withErr) {
                    ExpectChain(err.Get(), row.messages, row.functions);
                }
                EXPECT_TRUE(SameBits(points, Expected(row.state, mapped)));
            }
            // The inner scope has closed, so the model and any report are already released. A
            // difference here is an object that the window call left behind.
            EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
        }
    }
}

} // namespace
} // namespace pwtest
