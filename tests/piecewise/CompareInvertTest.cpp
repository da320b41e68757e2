// Inverting a model in place, and telling whether one model is the inverse of another.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/ModelAccess.h"
#include "support/Models.h"
#include "support/Reports.h"

namespace {

using pwtest::Affine;
using pwtest::AffineOf;
using pwtest::AppendedAffineOf;
using pwtest::CallLog;
using pwtest::HoldsPieces;
using pwtest::IsEmptyModel;
using pwtest::LiveCounts;
using pwtest::MakeModel;
using pwtest::NewModel;
using pwtest::PieceSpec;
using pwtest::PrintCapture;
using pwtest::PrintedChain;
using pwtest::Rectangle;
using pwtest::ReportEntry;

// Affines whose inverses are exact in binary, so that inverted coefficients compare exactly.
const Affine kScale{2.0, 0.0, 1.0, 0.0, 2.0, -1.0};
// From x' = 2x + 1 follows x = 0.5x' - 0.5, and from y' = 2y - 1 follows y = 0.5y' + 0.5.
const Affine kScaleInverse{0.5, 0.0, -0.5, 0.0, 0.5, 0.5};
const Affine kShift{1.0, 0.0, 3.0, 0.0, 1.0, -4.0};
const Affine kShiftInverse{1.0, 0.0, -3.0, 0.0, 1.0, 4.0};
const Affine kHalve{0.5, 0.0, 0.0, 0.0, 4.0, 8.0};
// Here y' = 4y + 8, so y = 0.25y' - 2; a scale of 4 and its inverse 0.25 are both powers of two
// and so exact.
const Affine kHalveInverse{2.0, 0.0, 0.0, 0.0, 0.25, -2.0};
const Affine kFlip{-1.0, 0.0, 0.0, 0.0, -1.0, 0.0}; // its own inverse
// The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse.
const Affine kSingular{1.0, 2.0, 0.0, 2.0, 4.0, 0.0};

// Coefficients, source region, destination region. The first piece is the default one and has no
// regions. The others have destinations that are the true images of their sources: kHalve takes x
// 10 to 20 onto 5 to 10, and y 0 to 10 onto 8 to 48.
const std::vector<PieceSpec> kPieces{
    {kScale, {}, {}},
    {kShift, Rectangle(0, 0, 10, 10), Rectangle(3, -4, 13, 6)},
    {kHalve, Rectangle(10, 0, 20, 10), Rectangle(5, 8, 10, 48)},
};
// The same pieces in the same order, with inverse coefficients and the two regions exchanged.
// Tests rely on the shared index to mix entries from both lists.
const std::vector<PieceSpec> kInversePieces{
    {kScaleInverse, {}, {}},
    {kShiftInverse, Rectangle(3, -4, 13, 6), Rectangle(0, 0, 10, 10)},
    {kHalveInverse, Rectangle(5, 8, 10, 48), Rectangle(10, 0, 20, 10)},
};

class CompareInvertTest : public pwtest::HostFixture {};

TEST_F(CompareInvertTest, EmptyModelInvertsWithoutAHostCall)
{
    PiecewiseXForm model;
    // Records host calls from here until Stop, so only the inversion is counted.
    CallLog log;
    EXPECT_EQ(model.Invert(), 0);
    log.Stop();
    EXPECT_EQ(log.Size(), 0) << log.Names();
    EXPECT_TRUE(IsEmptyModel(model));
    const PiecewiseXForm other;
    EXPECT_EQ(model.IsInverse(&other), 1) << "an empty model is the inverse of an empty model";
}

TEST_F(CompareInvertTest, InvertSwapsRegionsAndInvertsEachTransformInPlace)
{
    auto model = NewModel(kPieces);
    const double affine[6]{0.5, 0.0, 100.0, 0.0, -0.5, 200.0};
    // Set to something other than the identity, so that the last check can tell that Invert leaves
    // the appended affine alone.
    model->SetupAppendedAffine(affine);
    // Addresses kept only to be compared later, to tell an inversion in place from one that builds
    // new objects.
    std::vector<const void*> xforms, sources, destinations;
    for (int32_t i = 0; i < 3; ++i) {
        xforms.push_back(model->PieceXForm(i));
        sources.push_back(model->PieceSourceRegion(i));
        destinations.push_back(model->PieceDestinationRegion(i));
    }
    const LiveCounts before = LiveCounts::Now();
    CallLog log;
    EXPECT_EQ(model->Invert(), 0);
    log.Stop();
    // Three inversions and no other host call: exchanging regions is a swap of pointers, with
    // nothing copied, allocated or freed.
    EXPECT_EQ(log.Names(), "jxfr_XFormInvert jxfr_XFormInvert jxfr_XFormInvert");
    EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
    EXPECT_TRUE(HoldsPieces(*model, kInversePieces));
    for (int32_t i = 0; i < 3; ++i) {
        // Log entry i must concern the transform of piece i, which fixes the order as first piece
        // to last. The failure tests depend on that order.
        EXPECT_EQ(jtst_LogAt(i).object, xforms[i]) << "piece " << i;
        EXPECT_EQ(model->PieceXForm(i), xforms[i]) << "piece " << i << ": the same transform, in place";
        EXPECT_EQ(model->PieceSourceRegion(i), destinations[i]) << "piece " << i << ": pointers change places";
        EXPECT_EQ(model->PieceDestinationRegion(i), sources[i]) << "piece " << i;
    }
    EXPECT_EQ(AppendedAffineOf(*model), (Affine{0.5, 0.0, 100.0, 0.0, -0.5, 200.0}));
}

TEST_F(CompareInvertTest, InvertingTwiceGivesTheSameModelBack)
{
    const PiecewiseXForm original = MakeModel(kPieces);
    PiecewiseXForm model(original);
    // Kept to show that the second inversion returns the region object itself, not an equal one.
    const void* source1 = model.PieceSourceRegion(1);
    ASSERT_EQ(model.Invert(), 0);
    EXPECT_EQ(model.IsSameAs(original), 0);
    ASSERT_EQ(model.Invert(), 0);
    EXPECT_EQ(model.PieceSourceRegion(1), source1) << "every region back in its first slot";
    EXPECT_EQ(model.IsSameAs(original), 1);
    EXPECT_TRUE(HoldsPieces(model, kPieces));
}

// Piece k fails: the pieces before it are inverted, piece k has its regions swapped and its
// transform as the service left it, and the later pieces are untouched. Nothing is undone.
TEST_F(CompareInvertTest, FailureAtPieceKLeavesTheModelPartlyInverted)
{
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("piece " + std::to_string(k));
        // A new model for each k, since the failure leaves the previous one half inverted.
        auto model = NewModel(kPieces);
        const LiveCounts before = LiveCounts::Now();
        // a failure that leaves the transform as it was
        jtst_FailCall(JTST_jxfr_XFormInvert, k + 1, JTST_FAULT_BOTH);
        // Collects what is printed, because Invert answers only with -1 and its report chain is
        // read from the output.
        PrintCapture printed;
        CallLog log;
        EXPECT_EQ(model->Invert(), -1);
        log.Stop();
        // Host calls are counted from 1 and pieces from 0. Piece k is therefore call k + 1, and a
        // failure there must end the loop.
        EXPECT_EQ(log.Count(JTST_jxfr_XFormInvert), k + 1);
        EXPECT_EQ(log.Names().find("jxfr_XFormInvert", log.Names().rfind("jerr_")), std::string::npos)
            << "nothing after the report: " << log.Names();

        // For k = 1: piece 0 equals its inverse, piece 1 keeps kShift but has its regions
        // exchanged, and piece 2 is as it was.
        std::vector<PieceSpec> expected = kPieces;
        for (int32_t i = 0; i < k; ++i) {
            expected[i] = kInversePieces[i];
        }
        // Regions are exchanged before the transform is inverted, so the failing piece already has
        // them swapped.
        std::swap(expected[k].source, expected[k].destination);
        EXPECT_TRUE(HoldsPieces(*model, expected));
        EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now())) << "the report is released";

        // Outermost report first: Invert's own, then the host call that caused it.
        const std::vector<ReportEntry> chain = PrintedChain(printed.Lines());
        ASSERT_EQ(chain.size(), 2u) << printed.Text();
        EXPECT_EQ(chain[0].function, "PiecewiseXForm::Invert");
        EXPECT_EQ(chain[0].severity, 2);
        EXPECT_EQ(chain[0].message, "jxfr_XFormInvert failed");
        EXPECT_GT(chain[0].line, 0);
        EXPECT_EQ(chain[1].function, "jxfr_XFormInvert");
        EXPECT_EQ(chain[1].message, "injected fault");
    }
}

TEST_F(CompareInvertTest, SingularPieceCannotBeInverted)
{
    std::vector<PieceSpec> pieces = kPieces;
    // A real failure in the middle piece, with no fault injected: piece 0 is already inverted when
    // it occurs.
    pieces[1].coefficients = kSingular;
    auto model = NewModel(pieces);
    PrintCapture printed;
    EXPECT_EQ(model->Invert(), -1);
    std::vector<PieceSpec> expected = pieces;
    expected[0] = kInversePieces[0];
    std::swap(expected[1].source, expected[1].destination);
    EXPECT_TRUE(HoldsPieces(*model, expected)) << "the service leaves a singular transform as it was";
    const std::vector<ReportEntry> chain = PrintedChain(printed.Lines());
    ASSERT_EQ(chain.size(), 2u) << printed.Text();
    EXPECT_EQ(chain[0].function, "PiecewiseXForm::Invert");
    EXPECT_EQ(chain[0].message, "jxfr_XFormInvert failed");
    EXPECT_EQ(chain[1].function, "jxfr_XFormInvert");
    // The wording belongs to the transform service, so only its presence is checked.
    EXPECT_FALSE(chain[1].message.empty());
}

TEST_F(CompareInvertTest, InverseOfAModel)
{
    const PiecewiseXForm model = MakeModel(kPieces);
    const PiecewiseXForm inverse = MakeModel(kInversePieces);
    EXPECT_EQ(model.IsInverse(&inverse), 1);
    EXPECT_EQ(inverse.IsInverse(&model), 1);
    // A model with different forward and inverse coefficients is not its own inverse.
    EXPECT_EQ(model.IsInverse(&model), 0);
    EXPECT_TRUE(HoldsPieces(model, kPieces)) << "neither model changes";
    EXPECT_TRUE(HoldsPieces(inverse, kInversePieces));

    std::vector<PieceSpec> almost = kInversePieces;
    // Only the y offset of the last piece is off, -2.5 in place of -2, so the comparison has to
    // reach the last coefficient of the last piece.
    almost[2].coefficients[5] = -2.5;
    const PiecewiseXForm notInverse = MakeModel(almost);
    EXPECT_EQ(model.IsInverse(&notInverse), 0);

    std::vector<PieceSpec> unswapped = kInversePieces;
    // The coefficients are still right here; regions on the wrong sides are enough for a no.
    std::swap(unswapped[1].source, unswapped[1].destination);
    const PiecewiseXForm regionsNotSwapped = MakeModel(unswapped);
    EXPECT_EQ(model.IsInverse(&regionsNotSwapped), 0);
}

TEST_F(CompareInvertTest, InverseWithNullAndWithItself)
{
    const PiecewiseXForm model = MakeModel(kPieces);
    CallLog log;
    // Null gets its answer before the temporary copy is begun, as the empty log shows.
    EXPECT_EQ(model.IsInverse(nullptr), 0);
    log.Stop();
    EXPECT_EQ(log.Size(), 0) << log.Names();

    // Its own inverse: a flip on every piece, each source region equal to its destination.
    const PiecewiseXForm involution =
        MakeModel({{kFlip, {}, {}}, {kFlip, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 1, 1)}});
    EXPECT_EQ(involution.IsInverse(&involution), 1);
    // The flip is its own inverse on both pieces, so only the regions can decide: exchanged, a 2 x
    // 1 source would face a 1 x 1 source.
    const PiecewiseXForm lopsided = MakeModel({{kFlip, {}, {}}, {kFlip, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 2, 1)}});
    EXPECT_EQ(lopsided.IsInverse(&lopsided), 0);
    // The model was passed as its own argument, so this also shows that the inversion ran on the
    // copy and not on either operand.
    EXPECT_TRUE(HoldsPieces(lopsided, {{kFlip, {}, {}}, {kFlip, Rectangle(0, 0, 1, 1), Rectangle(0, 0, 2, 1)}}));
}

// The temporary copy is made, inverted, compared and destroyed; when it cannot be made whole or
// cannot be inverted the answer is false, and nothing is left behind.
TEST_F(CompareInvertTest, InverseWhenTheTemporaryCopyFails)
{
    const PiecewiseXForm model = MakeModel(kPieces);
    const PiecewiseXForm inverse = MakeModel(kInversePieces);
    const LiveCounts before = LiveCounts::Now();
    PrintCapture printed;
    // One host call to break: which operation, which of its calls counted from 1, and how it
    // fails.
    struct Fault {
        Jtst_Operation op;
        int32_t nth;
        Jtst_FaultMode mode;
    };
    // The first three faults strike while the copy is being made, at a region, a transform and an
    // allocation; the fourth strikes at piece 1 of the finished copy, when piece 0 is already
    // inverted.
    for (const Fault& fault :
         {Fault{JTST_jmos_RegionCopy, 2, JTST_FAULT_NULL}, Fault{JTST_jxfr_XFormCopy, 3, JTST_FAULT_REPORT},
          Fault{JTST_jmsc_HeapCalloc, 1, JTST_FAULT_NULL}, Fault{JTST_jxfr_XFormInvert, 2, JTST_FAULT_BOTH}}) {
        SCOPED_TRACE(jtst_OperationName(fault.op));
        // Drops the output of the fault before, so the check for printed lines speaks for this one
        // alone.
        printed.Clear();
        jtst_FailCall(fault.op, fault.nth, fault.mode);
        EXPECT_EQ(model.IsInverse(&inverse), 0);
        // Shows that the fault really fired; one still waiting would also spoil the next round.
        EXPECT_EQ(jtst_PendingFaults(), 0);
        // A partly built or partly inverted copy must be released with its regions and transforms.
        EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
        EXPECT_FALSE(printed.Lines().empty()) << "the failure was shown";
    }
    // The copy of an empty model is empty whatever happens, and so is the inverse of one.
    const PiecewiseXForm empty;
    EXPECT_EQ(empty.IsInverse(&empty), 1);
    EXPECT_EQ(model.IsInverse(&inverse), 1) << "without a fault";

    CallLog log;
    EXPECT_EQ(model.IsInverse(&inverse), 1);
    log.Stop();
    const std::string names = log.Names();
    // First positions are compared with last ones, so whole phases are put in order: copying
    // starts before inverting, the last inversion comes before the first comparison, and the last
    // comparison before the first release.
    EXPECT_LT(names.find("jxfr_XFormCopy"), names.find("jxfr_XFormInvert"));
    EXPECT_LT(names.rfind("jxfr_XFormInvert"), names.find("jxfr_XFormIsSame"));
    EXPECT_LT(names.rfind("jxfr_XFormIsSame"), names.find("jxfr_XFormFree")) << "the copy goes last";
}

} // namespace
