// Creating, copying, assigning, reloading and destroying models through the real host.
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/ModelAccess.h"
#include "support/Models.h"

namespace {

using pwtest::Affine;
using pwtest::AppendedAffineOf;
using pwtest::CallLog;
using pwtest::HoldsPieces;
using pwtest::IsEmptyModel;
using pwtest::kIdentity;
using pwtest::kScale;
using pwtest::kShear;
using pwtest::kThreePieces;
using pwtest::kTurn;
using pwtest::kWindowAffine;
using pwtest::LiveCounts;
using pwtest::MakeModel;
using pwtest::MakePieces;
using pwtest::ModelAccess;
using pwtest::NewModel;
using pwtest::PieceSet;
using pwtest::PieceSpec;
using pwtest::Rectangle;

// Follows models from creation to destruction and checks their contents, their appended affine and
// the host objects alive at each stage. A table runs the ways of making a model through the same
// checks; the later tests look at call order, ownership and repeated cleanup. LiveCounts snapshots
// before and after show leaks, and CallLog shows who was released and when. The affine has rules
// of its own: copying and cloning leave it behind, assignment carries it over, and a reload resets
// it just when pieces are loaded.
const Affine kOtherAffine{3.0, 1.0, -7.0, 2.0, 5.0, 11.0};

// Here piece 0 has regions and piece 1 has none. The count differs from that of kThreePieces, so
// pieces left over from an earlier load would show.
const std::vector<PieceSpec> kTwoPieces{
    {kTurn, Rectangle(-5, -5, 5, 5), Rectangle(5, -15, 15, -5)},
    {kShear, {}, {}},
};

// Takes the model over and hands it back, so that a table row can build and adjust a model in one
// expression.
std::unique_ptr<PiecewiseXForm> WithAffine(std::unique_ptr<PiecewiseXForm> model, const Affine& affine)
{
    model->SetupAppendedAffine(affine.data());
    return model;
}

class LifecycleTest : public pwtest::HostFixture {};

// One way of making a model and the state it must end in. An empty list in holds stands for an
// empty model, which is also expected to be unusable.
struct LifecycleCase {
    std::string name;
    std::function<std::unique_ptr<PiecewiseXForm>()> make; // sources it uses are gone on return
    std::vector<PieceSpec> holds;
    Affine affine;
};

TEST_F(LifecycleTest, EachWayOfMakingAModelGivesItsPiecesAndAffine)
{
    const std::vector<LifecycleCase> cases{
        {"default constructor", [] { return std::make_unique<PiecewiseXForm>(); }, {}, kIdentity},
        {"count 0",
         [] {
             // The arrays are real and filled, so an empty result shows that the count alone
             // decides.
             PieceSet set = MakePieces(kThreePieces);
             return std::make_unique<PiecewiseXForm>(0, set.XForms(), set.Sources(), set.Destinations());
         },
         {},
         kIdentity},
        {"negative count",
         [] {
             PieceSet set = MakePieces(kThreePieces);
             return std::make_unique<PiecewiseXForm>(-3, set.XForms(), set.Sources(), set.Destinations());
         },
         {},
         kIdentity},
        {"count 0 and null arrays",
         [] { return std::make_unique<PiecewiseXForm>(0, nullptr, nullptr, nullptr); },
         {},
         kIdentity},
        {"pieces from arrays", [] { return NewModel(kThreePieces); }, kThreePieces, kIdentity},
        {"a destination without a source is ignored",
         [] {
             // Both pieces have a destination but no source, and the expected pieces have neither:
             // without a source, the destination is not looked at.
             return NewModel({{kScale, {}, Rectangle(0, 0, 1, 1)}, {kShear, {}, Rectangle(2, 2, 3, 3)}});
         },
         {{kScale, {}, {}}, {kShear, {}, {}}},
         kIdentity},
        {"copy leaves the affine behind",
         [] {
             // The source dies when the lambda returns, so a copy that shared its objects would be
             // checked with dangling pointers.
             auto source = WithAffine(NewModel(kThreePieces), kWindowAffine);
             return std::make_unique<PiecewiseXForm>(*source);
         },
         kThreePieces, kIdentity},
        {"copy of an empty model",
         [] {
             // The source's affine isn't the identity, so the identity expected here can't have
             // come from it.
             auto source = WithAffine(std::make_unique<PiecewiseXForm>(), kWindowAffine);
             return std::make_unique<PiecewiseXForm>(*source);
         },
         {},
         kIdentity},
        {"clone leaves the affine behind",
         [] {
             auto source = WithAffine(NewModel(kThreePieces), kWindowAffine);
             return std::unique_ptr<PiecewiseXForm>(source->Clone());
         },
         kThreePieces, kIdentity},
        {"clone of an empty model",
         [] {
             auto source = WithAffine(std::make_unique<PiecewiseXForm>(), kWindowAffine);
             return std::unique_ptr<PiecewiseXForm>(source->Clone());
         },
         {},
         kIdentity},
        {"assignment carries the affine",
         [] {
             auto source = WithAffine(NewModel(kThreePieces), kWindowAffine);
             // The target starts with an affine that is neither the identity nor the source's, so
             // keeping or resetting it would both be noticed.
             auto target = WithAffine(NewModel(kTwoPieces), kOtherAffine);
             *target = *source;
             return target;
         },
         kThreePieces, kWindowAffine},
        {"assignment from an empty model empties and carries the affine",
         [] {
             // The source has no pieces but does have an affine. The target must lose its own two
             // pieces and still take that affine.
             auto source = WithAffine(std::make_unique<PiecewiseXForm>(), kWindowAffine);
             auto target = WithAffine(NewModel(kTwoPieces), kOtherAffine);
             *target = *source;
             return target;
         },
         {},
         kWindowAffine},
        {"self-assignment changes nothing",
         [] {
             auto model = WithAffine(NewModel(kThreePieces), kWindowAffine);
             // Refers to the model itself. An assignment that released the target's pieces first
             // would destroy the ones it is about to copy.
             PiecewiseXForm& same = *model;
             *model = same;
             return model;
         },
         kThreePieces, kWindowAffine},
        {"reload with pieces resets the affine",
         [] {
             auto model = WithAffine(NewModel(kTwoPieces), kWindowAffine);
             PieceSet set = MakePieces(kThreePieces);
             // The target already holds two pieces and an affine. Loading drops the pieces and,
             // because the new ones go in, sets the affine back to identity.
             ModelAccess::SetupXForm(*model, set.Count(), set.XForms(), set.Sources(), set.Destinations());
             return model;
         },
         kThreePieces, kIdentity},
        {"reload with count 0 empties and keeps the affine",
         [] {
             auto model = WithAffine(NewModel(kTwoPieces), kWindowAffine);
             PieceSet set = MakePieces(kThreePieces);
             // The old pieces are released even though nothing is loaded, but without a load the
             // affine isn't reset.
             ModelAccess::SetupXForm(*model, 0, set.XForms(), set.Sources(), set.Destinations());
             return model;
         },
         {},
         kWindowAffine},
        {"reload with a negative count empties and keeps the affine",
         [] {
             auto model = WithAffine(NewModel(kTwoPieces), kWindowAffine);
             ModelAccess::SetupXForm(*model, -1, nullptr, nullptr, nullptr);
             return model;
         },
         {},
         kWindowAffine},
        {"affine set after loading", [] { return WithAffine(NewModel(kTwoPieces), kWindowAffine); }, kTwoPieces,
         kWindowAffine},
    };
    for (const LifecycleCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Taken before make runs, so that the sources and sets the lambda creates and destroys are
        // part of the balance too.
        const LiveCounts before = LiveCounts::Now();
        {
            std::unique_ptr<PiecewiseXForm> model = row.make();
            ASSERT_NE(model, nullptr);
            EXPECT_TRUE(HoldsPieces(*model, row.holds));
            if (row.holds.empty()) {
                EXPECT_TRUE(IsEmptyModel(*model));
                EXPECT_EQ(model->IsUsable(), 0);
            } else {
                // This needs the transforms used in the table to be usable ones; a singular one
                // would fail here.
                EXPECT_EQ(model->IsUsable(), 1);
            }
            EXPECT_EQ(AppendedAffineOf(*model), row.affine);
        }
        EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now())) << "after the model is destroyed";
    }
}

// A model owns count transforms, two regions per piece with regions and its three arrays, and
// none of them is one of the caller's objects.
TEST_F(LifecycleTest, ModelHoldsItsOwnCopiesAndLeavesTheCallersObjectsAlone)
{
    PieceSet set = MakePieces(kThreePieces);
    const std::vector<jxfr_XForm*> callerXForms = set.xforms;
    const std::vector<Jmos_Region*> callerSources = set.sources;
    const std::vector<Jmos_Region*> callerDestinations = set.destinations;
    const LiveCounts before = LiveCounts::Now();
    {
        PiecewiseXForm model(set.Count(), set.XForms(), set.Sources(), set.Destinations());
        // Counted while the model and the caller's set are both alive, so the differences are what
        // the model itself owns. Two of the three pieces have regions, which gives 2 * 2 = 4.
        const LiveCounts held = LiveCounts::Now();
        EXPECT_EQ(held[JTST_XFORMS] - before[JTST_XFORMS], 3);
        EXPECT_EQ(held[JTST_REGIONS] - before[JTST_REGIONS], 4);
        EXPECT_EQ(held[JTST_HEAP_BLOCKS] - before[JTST_HEAP_BLOCKS], 3);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_NE(model.PieceXForm(i), set.xforms[i]) << "piece " << i;
            // For a piece without regions both pointers are null and would compare equal, so the
            // check applies just where a copy exists.
            if (set.sources[i] != nullptr) {
                EXPECT_NE(model.PieceSourceRegion(i), set.sources[i]) << "piece " << i;
                EXPECT_NE(model.PieceDestinationRegion(i), set.destinations[i]) << "piece " << i;
            }
        }
    }
    EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
    EXPECT_EQ(set.xforms, callerXForms);
    EXPECT_EQ(set.sources, callerSources);
    EXPECT_EQ(set.destinations, callerDestinations);
    // The pointers being unchanged isn't enough: the model's destructor has run by now, and this
    // shows that it neither released nor altered what the caller owns.
    for (size_t i = 0; i < kThreePieces.size(); ++i) {
        EXPECT_EQ(pwtest::AffineOf(set.xforms[i]), kThreePieces[i].coefficients) << "piece " << i;
        EXPECT_EQ(pwtest::VerticesOf(set.sources[i]), kThreePieces[i].source) << "piece " << i;
        EXPECT_EQ(pwtest::VerticesOf(set.destinations[i]), kThreePieces[i].destination) << "piece " << i;
    }
}

TEST_F(LifecycleTest, ConstructorCopiesRegionsThenTransformPieceByPiece)
{
    // Piece 0 has a destination without a source and piece 1 has both, so two region copies are
    // expected in all, and both belong to piece 1.
    PieceSet set =
        MakePieces({{kScale, {}, Rectangle(0, 0, 1, 1)}, {kShear, Rectangle(0, 0, 10, 10), Rectangle(3, 4, 18, 21.5)}});
    CallLog log;
    PiecewiseXForm model(set.Count(), set.XForms(), set.Sources(), set.Destinations());
    log.Stop();
    EXPECT_EQ(log.Names(), "jmsc_HeapCalloc jmsc_HeapCalloc jmsc_HeapCalloc "
                           "jxfr_XFormCopy jmos_RegionCopy jmos_RegionCopy jxfr_XFormCopy");
    const std::vector<Jtst_Call> calls = log.Calls();
    ASSERT_EQ(calls.size(), 7u);
    for (int i = 0; i < 3; ++i) {
        // Each allocation asks for one pointer per piece: 2 elements of sizeof(void*) bytes.
        EXPECT_EQ(calls[i].arg1, 2) << "array " << i;
        EXPECT_EQ(calls[i].arg2, static_cast<int64_t>(sizeof(void*))) << "array " << i;
    }
    // The destination of piece 0 is never read: it has no source region.
    EXPECT_EQ(calls[3].object, set.xforms[0]);
    // Within a piece the order is source, destination, transform. The fault tests count calls in
    // this order, so changing it moves their failures to other pieces.
    EXPECT_EQ(calls[4].object, set.sources[1]);
    EXPECT_EQ(calls[5].object, set.destinations[1]);
    EXPECT_EQ(calls[6].object, set.xforms[1]);
}

TEST_F(LifecycleTest, DestructorReleasesRegionsThenTransformPerPieceThenTheArrays)
{
    auto model = NewModel(kTwoPieces);
    // The addresses are noted before the release and afterwards serve for comparison only; nothing
    // is read through them.
    const void* source0 = model->PieceSourceRegion(0);
    const void* destination0 = model->PieceDestinationRegion(0);
    const void* xform0 = model->PieceXForm(0);
    const void* xform1 = model->PieceXForm(1);
    const void* xformArray = ModelAccess::XForms(*model);
    const void* sourceArray = ModelAccess::SourceRegions(*model);
    const void* destinationArray = ModelAccess::DestinationRegions(*model);
    CallLog log;
    model.reset();
    log.Stop();
    // The order is per piece here, unlike the rollback of a failed load, which goes array by
    // array.
    EXPECT_EQ(log.Names(), "jmos_RegionFree jmos_RegionFree jxfr_XFormFree "
                           "jmos_RegionFree jmos_RegionFree jxfr_XFormFree "
                           "jmsc_HeapFree jmsc_HeapFree jmsc_HeapFree");
    const std::vector<Jtst_Call> calls = log.Calls();
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0].object, source0);
    EXPECT_EQ(calls[1].object, destination0);
    EXPECT_EQ(calls[2].object, xform0);
    EXPECT_EQ(calls[3].object, nullptr) << "a piece without regions hands on null";
    EXPECT_EQ(calls[4].object, nullptr);
    EXPECT_EQ(calls[5].object, xform1);
    // The arrays must go last, since their slots are read to find the objects. Among them the
    // transform array is the last.
    EXPECT_EQ(calls[6].object, sourceArray);
    EXPECT_EQ(calls[7].object, destinationArray);
    EXPECT_EQ(calls[8].object, xformArray);
}

TEST_F(LifecycleTest, CleanupOfAnEmptyModelMakesNoHostCall)
{
    PiecewiseXForm model;
    CallLog log;
    // The log is left running on purpose of this check and the next one, so both read the same,
    // still empty log.
    ModelAccess::Cleanup(model);
    EXPECT_EQ(log.Size(), 0) << log.Names();
    EXPECT_TRUE(IsEmptyModel(model));
    {
        PiecewiseXForm empty(0, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(log.Size(), 0) << "destroying an empty model: " << log.Names();
}

TEST_F(LifecycleTest, CleanupTwiceReleasesEverythingOnce)
{
    PiecewiseXForm model;
    model.SetupAppendedAffine(kWindowAffine.data());
    // Two baselines: this one without the caller's set, the next one with it. After Cleanup the
    // second must hold, and the first once the set is gone.
    const LiveCounts before = LiveCounts::Now();
    PieceSet set = MakePieces(kThreePieces);
    const LiveCounts withPieces = LiveCounts::Now();
    ModelAccess::SetupXForm(model, set.Count(), set.XForms(), set.Sources(), set.Destinations());
    // The load has just reset the affine set at the top, so it is set once more to give Cleanup
    // something to preserve.
    model.SetupAppendedAffine(kWindowAffine.data());

    ModelAccess::Cleanup(model);
    EXPECT_TRUE(IsEmptyModel(model));
    EXPECT_TRUE(SameLiveCounts(withPieces, LiveCounts::Now()));
    EXPECT_EQ(AppendedAffineOf(model), kWindowAffine) << "Cleanup leaves the affine alone";

    CallLog log;
    // The second call finds the empty state that the first one left. If Cleanup released without
    // clearing, the same objects would be released again here.
    ModelAccess::Cleanup(model);
    log.Stop();
    EXPECT_EQ(log.Size(), 0) << log.Names();
    EXPECT_TRUE(SameLiveCounts(withPieces, LiveCounts::Now())) << "nothing released twice";
    // Assigning an empty set releases the caller's own objects, which brings the counts back to
    // the first baseline.
    set = PieceSet{};
    EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
}

// Reports from releasing a transform are dropped and every piece is still released.
TEST_F(LifecycleTest, CleanupGoesOnPastReleaseReports)
{
    for (Jtst_FaultMode mode : {JTST_FAULT_REPORT, JTST_FAULT_NULL, JTST_FAULT_BOTH}) {
        SCOPED_TRACE(mode);
        const LiveCounts before = LiveCounts::Now();
        auto model = NewModel(kThreePieces);
        // The first two of three releases go wrong, so a loop that stopped at the first trouble
        // would make fewer than three release calls.
        jtst_FailCall(JTST_jxfr_XFormFree, 1, mode);
        jtst_FailCall(JTST_jxfr_XFormFree, 2, mode);
        CallLog log;
        model.reset();
        log.Stop();
        EXPECT_EQ(jtst_PendingFaults(), 0);
        EXPECT_EQ(log.Count(JTST_jxfr_XFormFree), 3);
        // Two calls for each of the three pieces. The piece without regions is included, since the
        // destructor hands on its nulls.
        EXPECT_EQ(log.Count(JTST_jmos_RegionFree), 6);
        EXPECT_TRUE(SameLiveCounts(before, LiveCounts::Now()));
    }
}

TEST_F(LifecycleTest, SelfAssignmentMakesNoHostCall)
{
    auto model = NewModel(kThreePieces);
    // Noted so that the check at the end can tell untouched pieces from equal ones that were
    // copied anew.
    const void* xform1 = model->PieceXForm(1);
    PiecewiseXForm& same = *model;
    CallLog log;
    *model = same;
    log.Stop();
    EXPECT_EQ(log.Size(), 0) << log.Names();
    EXPECT_EQ(model->PieceXForm(1), xform1) << "the pieces are the same objects";
}

// After an assignment the two models share nothing: either can go first.
TEST_F(LifecycleTest, AssignedModelsAreIndependent)
{
    const std::vector<std::array<double, 2>> points{{1.0, 2.0}, {-3.5, 0.25}};
    for (bool destroySourceFirst : {true, false}) {
        SCOPED_TRACE(destroySourceFirst ? "source destroyed first" : "target destroyed first");
        const LiveCounts before = LiveCounts::Now();
        // A third model with the same pieces that takes no part in the assignment, so it stays a
        // sound reference whichever model goes first.
        const PiecewiseXForm third = MakeModel(kThreePieces);
        auto source = WithAffine(NewModel(kThreePieces), kWindowAffine);
        auto target = NewModel(kTwoPieces);
        *target = *source;
        // These are references to the owning pointers, so resetting first really destroys the
        // chosen model and leaves the other in place.
        std::unique_ptr<PiecewiseXForm>& first = destroySourceFirst ? source : target;
        std::unique_ptr<PiecewiseXForm>& survivor = destroySourceFirst ? target : source;
        first.reset();

        EXPECT_TRUE(HoldsPieces(*survivor, kThreePieces));
        EXPECT_EQ(survivor->IsSameAs(third), 1);
        EXPECT_EQ(third.IsSameAs(*survivor), 1);
        EXPECT_EQ(AppendedAffineOf(*survivor), kWindowAffine);
        for (int32_t i = 0; i < survivor->PieceCount(); ++i) {
            for (const auto& p : points) {
                // Mapping a point uses the survivor's transform for real, and the result must
                // match the reference exactly, with no tolerance.
                EXPECT_EQ(pwtest::MapPoint(survivor->PieceXForm(i), p[0], p[1]),
                          pwtest::MapPoint(third.PieceXForm(i), p[0], p[1]))
                    << "piece " << i;
            }
        }
        // What is left alive is exactly two models of three pieces each.
        const LiveCounts now = LiveCounts::Now();
        // The survivor and the reference model remain: 2 * 3 transforms, 2 * 4 regions and 2 * 3
        // arrays.
        EXPECT_EQ(now[JTST_XFORMS] - before[JTST_XFORMS], 6);
        EXPECT_EQ(now[JTST_REGIONS] - before[JTST_REGIONS], 8);
        EXPECT_EQ(now[JTST_HEAP_BLOCKS] - before[JTST_HEAP_BLOCKS], 6);
        survivor.reset();
    }
}

TEST_F(LifecycleTest, AssignmentReleasesTheTargetsOldPieces)
{
    auto source = NewModel(kTwoPieces);
    auto target = NewModel(kThreePieces);
    // Piece 2 lies beyond the new count of 2, so a release loop run with the source's count would
    // leave it behind.
    const void* oldXForm = target->PieceXForm(2);
    CallLog log;
    *target = *source;
    log.Stop();
    EXPECT_EQ(log.Count(JTST_jxfr_XFormFree), 3);
    // Six release calls cover three pieces, nulls included, while the two copies below come from
    // the single new piece that has regions.
    EXPECT_EQ(log.Count(JTST_jmos_RegionFree), 6);
    EXPECT_EQ(log.Count(JTST_jxfr_XFormCopy), 2);
    EXPECT_EQ(log.Count(JTST_jmos_RegionCopy), 2);
    EXPECT_EQ(jtst_LogAt(0).op, JTST_jmos_RegionFree) << "the old pieces go before anything is copied";
    // The call counts alone don't say which transforms were released, so the log is searched for
    // this very object.
    bool freedOld = false;
    for (const Jtst_Call& call : log.Calls()) {
        freedOld = freedOld || (call.op == JTST_jxfr_XFormFree && call.object == oldXForm);
    }
    EXPECT_TRUE(freedOld);
    EXPECT_TRUE(HoldsPieces(*target, kTwoPieces));
}

TEST_F(LifecycleTest, CloneIsANewIndependentHeapObject)
{
    auto source = WithAffine(NewModel(kThreePieces), kWindowAffine);
    // Clone returns a raw pointer that the caller must delete, hence the unique_ptr around it.
    std::unique_ptr<PiecewiseXForm> clone(source->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone.get(), source.get());
    EXPECT_NE(clone->PieceXForm(0), source->PieceXForm(0));
    // With the source gone, the checks below can succeed only if the clone has copies of its own.
    source.reset();
    EXPECT_TRUE(HoldsPieces(*clone, kThreePieces));
    EXPECT_EQ(AppendedAffineOf(*clone), kIdentity);
}

TEST_F(LifecycleTest, AppendedAffineTakesTheSixCoefficientsInOrder)
{
    PiecewiseXForm model;
    EXPECT_EQ(AppendedAffineOf(model), kIdentity);
    // Six different values, so that a swapped pair would show, including a negative zero and
    // magnitudes near both ends of the range, to catch rounding or a detour through float.
    const Affine coefficients{-0.0, 1e-300, 6.5, -2.0, 7.25, 1e300};
    CallLog log;
    model.SetupAppendedAffine(coefficients.data());
    log.Stop();
    EXPECT_EQ(log.Size(), 0);
    EXPECT_EQ(AppendedAffineOf(model), coefficients);
    // -0.0 == 0.0 holds, so the comparison above can't see a lost sign; signbit can.
    EXPECT_TRUE(std::signbit(model.AppendedAffine()[0]));
    model.SetupAppendedAffine(nullptr);
    EXPECT_EQ(AppendedAffineOf(model), coefficients) << "no coefficients, no change";
    // Returns the model to the state that a new one starts in, whatever affine was set before.
    ModelAccess::InitializeAffine(model);
    EXPECT_EQ(AppendedAffineOf(model), kIdentity);
}

TEST_F(LifecycleTest, PieceAccessOutOfRangeGivesNull)
{
    auto model = NewModel(kTwoPieces);
    // With two pieces the valid indexes are 0 and 1, so -1 and 2 are the nearest misses on either
    // side. The extremes would expose a range check that does arithmetic on the index.
    for (int32_t piece : {-1, 2, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(model->PieceXForm(piece), nullptr);
        EXPECT_EQ(model->PieceSourceRegion(piece), nullptr);
        EXPECT_EQ(model->PieceDestinationRegion(piece), nullptr);
    }
    EXPECT_NE(model->PieceXForm(1), nullptr);
    // Null has two meanings here: no such piece, or a piece without regions. The transform is what
    // tells them apart, since it is there for a valid index.
    EXPECT_EQ(model->PieceSourceRegion(1), nullptr) << "piece 1 has no regions";
    // In an empty model index 0 is already out of range.
    const PiecewiseXForm empty;
    EXPECT_EQ(empty.PieceXForm(0), nullptr);
    EXPECT_EQ(empty.PieceSourceRegion(0), nullptr);
    EXPECT_EQ(empty.PieceDestinationRegion(0), nullptr);
}

} // namespace
