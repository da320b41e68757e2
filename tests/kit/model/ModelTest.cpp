// The kit's Model: mapping both ways, inverting, comparing, pieces, model files, and what
// failures throw, with every host resource released.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Model.h"
#include "piecewise/PiecewiseXForm.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::Comparison;
using piecewise::kit::Error;
using piecewise::kit::Model;

// Checks a Model mostly against the point pairs it was fitted to: sources mapped forward must land
// on the targets, and targets mapped back on the sources. SourceCoordinates and TargetCoordinates
// flatten those pairs into the x, y order that Map takes, and ExpectNear compares the results.
// Whole models are compared with Compare, which tells same, inverse and different apart. Failure
// cases arm a host fault just before the call under test and clear it afterwards.
class KitModel : public pwtest::HostFixture {};

// Keeps the order of SquarePoints, as TargetCoordinates does, so the same index in both lists
// belongs to the same pair.
std::vector<double> SourceCoordinates()
{
    std::vector<double> xy;
    for (const piecewise::kit::PointPair& p : kittest::SquarePoints()) {
        xy.insert(xy.end(), {p.source.x, p.source.y});
    }
    return xy;
}

std::vector<double> TargetCoordinates()
{
    std::vector<double> xy;
    for (const piecewise::kit::PointPair& p : kittest::SquarePoints()) {
        xy.insert(xy.end(), {p.target.x, p.target.y});
    }
    return xy;
}

// Fitted coefficients carry rounding, hence a tolerance and not equality. The size check guards
// the indexing below; ASSERT_EQ leaves only this helper, and the calling test goes on.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "coordinate " << i;
    }
}

TEST_F(KitModel, IdentityLeavesPointsWhereTheyAre)
{
    Model model;
    std::vector<double> xy{1.5, -2, 1e6, 3};
    model.Map(xy);
    // Exact equality, since the identity must not bring in any rounding.
    EXPECT_EQ(xy, (std::vector<double>{1.5, -2, 1e6, 3}));
    ASSERT_EQ(model.PieceCount(), 1);
    std::vector<piecewise::kit::Piece> pieces = model.Pieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].kind, "affine");
    // The identity's single piece has no rings, so its extent is empty too.
    EXPECT_TRUE(pieces[0].source.empty());
    EXPECT_TRUE(pieces[0].sourceExtent.empty);
}

TEST_F(KitModel, MapsForwardAndBack)
{
    Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    std::vector<double> xy = SourceCoordinates();
    model.Map(xy);
    ExpectNear(xy, TargetCoordinates());
    model.MapInverse(xy);
    ExpectNear(xy, SourceCoordinates());
    // Zero points are valid input in both directions and must not throw.
    std::vector<double> none;
    model.Map(none);
    model.MapInverse(std::span<double>(none));
}

TEST_F(KitModel, PiecesListKindsRingsAndExtents)
{
    piecewise::kit::FitOptions pieceZeroAlone; // the triangles and piece 0, nothing else
    pieceZeroAlone.outside = piecewise::kit::OutsideKind::Default;
    piecewise::kit::FitResult fit = piecewise::kit::Fit(kittest::SquarePoints(), pieceZeroAlone);
    std::vector<piecewise::kit::Piece> pieces = fit.model.Pieces();
    // One piece for each triangle, plus piece 0 in front of them.
    ASSERT_EQ(pieces.size(), fit.triangles.size() + 1);
    EXPECT_EQ(pieces[0].kind, "affine");
    EXPECT_TRUE(pieces[0].source.empty() && pieces[0].destination.empty());
    piecewise::kit::Extent all;
    // Starts at 1 because piece 0 has no rings and so would add nothing to the extent.
    for (size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].index, static_cast<int32_t>(i));
        EXPECT_EQ(pieces[i].kind, "affine");
        ASSERT_EQ(pieces[i].source.size(), 1u) << i;
        ASSERT_EQ(pieces[i].source[0].size(), 1u) << i;    // an outer ring, no hole
        // Three points and not four: the ring does not repeat its first point at the end.
        EXPECT_EQ(pieces[i].source[0][0].size(), 3u) << i; // a triangle
        ASSERT_EQ(pieces[i].destination.size(), 1u) << i;
        // Two opposite corners are enough to grow the union by a whole box.
        all.Add({pieces[i].destinationExtent.minX, pieces[i].destinationExtent.minY});
        all.Add({pieces[i].destinationExtent.maxX, pieces[i].destinationExtent.maxY});
    }
    // The flag picks the side: false gives the source extent, true the destination extent.
    piecewise::kit::Extent source = fit.model.RegionExtent(false), destination = fit.model.RegionExtent(true);
    EXPECT_EQ(source.minX, 0);
    EXPECT_EQ(source.maxX, 10);
    EXPECT_EQ(destination.minY, 180);
    EXPECT_EQ(destination.maxY, 200);
    EXPECT_EQ(all.minX, destination.minX);
    EXPECT_EQ(all.maxY, destination.maxY);
}

TEST_F(KitModel, InvertsAndCompares)
{
    Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    Model copy = model;
    EXPECT_EQ(model.Compare(copy), Comparison::Same);
    // Inverse returns a new model and leaves this one alone, while Invert below changes the object
    // it is called on.
    Model inverse = model.Inverse();
    EXPECT_EQ(model.Compare(inverse), Comparison::Inverse);
    EXPECT_EQ(inverse.Compare(model), Comparison::Inverse);
    EXPECT_EQ(model.Compare(Model()), Comparison::Different);

    copy.Invert();
    EXPECT_EQ(copy.Compare(inverse), Comparison::Same);
    EXPECT_EQ(model.Compare(copy), Comparison::Inverse) << "the copy is inverted, not the model";
    std::vector<double> xy = TargetCoordinates();
    // After Invert, Map runs from target to source and MapInverse from source to target.
    copy.Map(xy);
    ExpectNear(xy, SourceCoordinates());
    copy.MapInverse(xy);
    ExpectNear(xy, TargetCoordinates());
    // Inverting twice must give a model that compares as the same, not merely one that maps alike.
    copy.Invert();
    EXPECT_EQ(copy.Compare(model), Comparison::Same);
}

TEST_F(KitModel, AFailedInversionLeavesTheModelAsItWas)
{
    Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    Model before = model;
    // Armed after the fit and the copy, so that the fault can only strike Invert.
    jtst_FailCall(JTST_jxfr_XFormInvert, 1, JTST_FAULT_BOTH);
    std::string error = kittest::ErrorOf([&] { model.Invert(); });
    // Cleared before the checks, so that no fault left over can reach Compare or Map.
    jtst_ClearFaults();
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(error.rfind("the model: the model cannot be inverted: ", 0), 0u) << error;
    EXPECT_EQ(model.Compare(before), Comparison::Same);
    std::vector<double> xy = SourceCoordinates();
    model.Map(xy);
    ExpectNear(xy, TargetCoordinates());
}

TEST_F(KitModel, BadSpansAndHostFailuresThrowErrorWithTheReportChain)
{
    Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    // Three doubles are one x, y pair and a lone value, which both directions must refuse.
    std::vector<double> odd{1, 2, 3};
    EXPECT_EQ(kittest::ErrorOf([&] { model.Map(odd); }), "points: 3 coordinates do not make x, y pairs");
    EXPECT_EQ(kittest::ErrorOf([&] { model.MapInverse(odd); }), "points: 3 coordinates do not make x, y pairs");

    std::vector<double> xy = SourceCoordinates();
    jtst_FailCall(JTST_jxfr_Transform, 1, JTST_FAULT_BOTH);
    // A try block in place of ErrorOf, because the report chain is needed as well as the message.
    try {
        model.Map(xy);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_FALSE(e.ReportChain().empty());
        EXPECT_EQ(std::string(e.what()), "cannot map the points: " + e.ReportChain());
        EXPECT_NE(e.ReportChain().find("injected fault"), std::string::npos) << e.ReportChain();
    }
    jtst_ClearFaults();
}

TEST_F(KitModel, ModelFilesRoundTripAndNameTheFileWhenTheyFail)
{
    pwtest::TempFolder folder;
    // Poly2 differs from the affine piece 0 seen in the tests above, so reading it back shows that
    // the file keeps the kind.
    Model model = piecewise::kit::Fit(kittest::SquarePoints(), piecewise::kit::DefaultKind::Poly2).model;
    model.Store(folder / "m.pwm");
    Model loaded = Model::Load(folder / "m.pwm");
    EXPECT_EQ(loaded.Compare(model), Comparison::Same);
    EXPECT_EQ(loaded.Pieces()[0].kind, "poly2");

    EXPECT_EQ(kittest::ErrorOf([&] { Model::Load(folder / "none.pwm"); }),
              folder / "none.pwm" + ": cannot open model file");
    EXPECT_EQ(kittest::ErrorOf([&] { Model::Load(folder.Path()); }), folder.Path() + ": is a folder, not a model file");
    // This file opens but does not parse, so the error differs from the one for a missing file and
    // carries a report chain.
    pwtest::WriteText(folder / "text.pwm", "not a model\n");
    try {
        Model::Load(folder / "text.pwm");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), folder / "text.pwm" + ": not a readable model file: " + e.ReportChain());
    }
    EXPECT_EQ(kittest::ErrorOf([&] { model.Store(folder / "no-folder/m.pwm"); }).rfind(folder / "no-folder/m.pwm", 0),
              0u);
    // Only the two files written on purpose remain: the failed loads and the failed store leave
    // nothing behind.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"m.pwm", "text.pwm"}));
}

TEST_F(KitModel, CopiesAndTakesTheClassObject)
{
    Model fitted = piecewise::kit::Fit(kittest::SquarePoints()).model;
    // Built from the class object of fitted, which must stay usable, as the comparisons below rely
    // on it.
    Model copied(fitted.XForm());
    EXPECT_EQ(copied.Compare(fitted), Comparison::Same);
    Model moved(std::move(copied));
    EXPECT_EQ(moved.Compare(fitted), Comparison::Same);
    Model assigned;
    assigned = moved;
    // Replacing moved must not disturb assigned, which shows that the assignment made an
    // independent copy.
    moved = Model();
    EXPECT_EQ(assigned.Compare(fitted), Comparison::Same);
    EXPECT_EQ(moved.PieceCount(), 1);
    // The braces matter: with parentheses this would declare a function, and no constructor would
    // run to throw.
    EXPECT_EQ(kittest::ErrorOf([] { Model none{std::unique_ptr<PiecewiseXForm>()}; }), "the model has no pieces");
}

} // namespace
