// A model as bytes in memory, the coefficients behind each piece, and windows mapped through a
// model, with every host resource released on failure as on success.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/ModelBytes.h"
#include "piecewise/kit/ModelWindow.h"
#include "piecewise/kit/PieceSteps.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::Comparison;
using piecewise::kit::Error;
using piecewise::kit::Model;

class KitModelBytes : public pwtest::HostFixture {};

TEST_F(KitModelBytes, BytesAreTheModelFileAndReadBack)
{
    pwtest::TempFolder folder;
    Model model = piecewise::kit::Fit(kittest::SquarePoints(), piecewise::kit::DefaultKind::Poly2).model;
    std::string bytes = piecewise::kit::ModelToBytes(model);
    model.Store(folder / "m.pwm");
    // The model is encoded twice, once in memory and once into the file, so this also requires
    // that encoding the same model again gives the same bytes.
    EXPECT_EQ(bytes, pwtest::ReadText(folder / "m.pwm"));
    EXPECT_EQ(piecewise::kit::ModelFromBytes(bytes).Compare(model), Comparison::Same);
}

TEST_F(KitModelBytes, BadBytesNameTheLabelAndKeepTheReportChain)
{
    std::string bytes = piecewise::kit::ModelToBytes(piecewise::kit::Fit(kittest::SquarePoints()).model);
    // Four kinds of damage: nothing at all, foreign text, a file cut in half, and a file of full
    // length whose last byte has its lowest bit flipped. The last one cannot be noticed by length,
    // only by checking the content.
    for (std::string damaged : {std::string(), std::string("not a model"), bytes.substr(0, bytes.size() / 2),
                                bytes.substr(0, bytes.size() - 1) + char(bytes.back() ^ 1)}) {
        try {
            piecewise::kit::ModelFromBytes(damaged, "cached model");
            ADD_FAILURE() << "no error for " << damaged.size() << " bytes";
        } catch (const Error& e) {
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means that the message begins with the label. The rest of the message is left open.
            EXPECT_EQ(std::string(e.what()).rfind("cached model: not a", 0), 0u) << e.what();
            EXPECT_FALSE(e.ReportChain().empty());
        }
    }
}

TEST_F(KitModelBytes, AFailedEncodingThrowsAndReleasesEverything)
{
    Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    // The fault is armed after the fit, so the first encoding it can hit is the one in
    // ModelToBytes. ErrorOf turns the exception into text, which lets the fault be cleared before
    // anything is checked.
    jtst_FailCall(JTST_jmif_ObjectEncode, 1, JTST_FAULT_BOTH);
    std::string error = kittest::ErrorOf([&] { piecewise::kit::ModelToBytes(model); });
    jtst_ClearFaults();
    EXPECT_EQ(error.rfind("cannot encode the model: ", 0), 0u) << error;
}

TEST_F(KitModelBytes, PieceStepsCarryTheCoefficientsOfEachPiece)
{
    Model model = piecewise::kit::Fit(kittest::SquarePoints(), piecewise::kit::DefaultKind::Poly2).model;
    std::vector<piecewise::kit::PieceStep> fallback = piecewise::kit::PieceSteps(model, 0);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].kind, "poly2");
    // A second-order polynomial has six terms (1, x, y, x², xy, y²) for each of two coordinates,
    // hence 12 numbers. Its inverse is a polynomial of its own with 12 more, while the affine
    // pieces below list no inverse coefficients.
    EXPECT_EQ(fallback[0].forward.size(), 12u);
    EXPECT_EQ(fallback[0].inverse.size(), 12u);

    std::vector<piecewise::kit::Piece> pieces = model.Pieces();
    // Piece 0 is the fallback checked above, so the pieces with rings to compare start at 1.
    for (int32_t i = 1; i < model.PieceCount(); ++i) {
        std::vector<piecewise::kit::PieceStep> steps = piecewise::kit::PieceSteps(model, i);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].kind, "affine");
        // This has to stop the test on failure, since a[0] to a[5] are read below.
        ASSERT_EQ(steps[0].forward.size(), 6u);
        EXPECT_TRUE(steps[0].inverse.empty());
        const std::vector<double>& a = steps[0].forward;
        const piecewise::kit::Ring& source = pieces[i].source[0][0];
        const piecewise::kit::Ring& destination = pieces[i].destination[0][0];
        // The destination ring runs counter-clockwise too, so a turned-over piece lists its
        // corners in another order: each mapped corner is looked for among them.
        for (const piecewise::kit::Point& p : source) {
            // The coefficients go row by row, the constant last: {2, 0, 100, 0, -2, 200} would
            // take (10, 10) to (120, 180).
            double x = a[0] * p.x + a[1] * p.y + a[2], y = a[3] * p.x + a[4] * p.y + a[5];
            bool found = false;
            for (const piecewise::kit::Point& q : destination) {
                found = found || (std::abs(q.x - x) < 1e-9 && std::abs(q.y - y) < 1e-9);
            }
            EXPECT_TRUE(found) << "piece " << i << " maps (" << p.x << ", " << p.y << ") off its destination";
        }
    }
    // Valid indexes end at PieceCount() - 1, so PieceCount() is the first one past the end; -1
    // below tries the other side.
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::PieceSteps(model, model.PieceCount()); }),
              "piece " + std::to_string(model.PieceCount()) + ": the model has pieces 0 to " +
                  std::to_string(model.PieceCount() - 1));
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::PieceSteps(model, -1); }).rfind("piece -1: ", 0), 0u);
}

TEST_F(KitModelBytes, WindowsMapEachPixelAsPointsWould)
{
    Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    piecewise::kit::WindowRect rect;
    rect.columns = 4;
    rect.rows = 3;
    rect.firstColumn = 2;
    rect.firstRow = 1;
    // Same order as the coefficients of a piece: x = 2 * column + 0.5 and y = 2 * row + 0.5. The
    // first pixel, column 2 and row 1, therefore stands for the point (4.5, 2.5), and the last,
    // column 5 and row 3, for (10.5, 6.5).
    rect.affine = {2, 0, 0.5, 0, 2, 0.5};
    std::vector<double> window(2 * 4 * 3);
    piecewise::kit::MapWindow(model, rect, window);
    std::vector<double> points;
    // The expected layout is row by row with x and y side by side, so swapping these loops would
    // compare the wrong pixels.
    for (int row = 1; row < 4; ++row) {
        for (int col = 2; col < 6; ++col) {
            points.insert(points.end(), {2.0 * col + 0.5, 2.0 * row + 0.5});
        }
    }
    model.Map(points);
    ASSERT_EQ(window.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        EXPECT_NEAR(window[k], points[k], 1e-9) << k;
    }

    // The window needs two doubles for each of its 4 * 3 pixels, 24 in all.
    std::vector<double> shortSpan(5);
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::MapWindow(model, rect, shortSpan); }),
              "window: 5 doubles cannot hold 12 pixels");
    // A window without columns has no pixels and needs no room, so the span refused above is now
    // accepted.
    rect.columns = 0;
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::MapWindow(model, rect, shortSpan); }), "(no error)");
}

} // namespace
