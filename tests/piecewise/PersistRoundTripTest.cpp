// Models written, stored in a file, loaded and read back are the models they were.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/jfga.h"
#include "hostkit/jmif.h"
#include "hostkit/jmos.h"
#include "PersistSupport.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"

namespace pwtest {
namespace {

class PersistRoundTrip : public HostFixture {};

// Unlike kIdentity in its scales and offsets, so a target that still carries it after a read is
// easy to tell from one whose affine was reset.
constexpr Affine kAppended{0.5, 0.0, 100.0, 0.0, -0.5, 200.0};

// Writes the model into a pair of its own and stores that pair as a file. The pair is released on
// return, so only the file carries the model on to Load. The checks don't end the test, so a
// caller still goes on to read the path after a failed store.
void Store(const std::string& path, const PiecewiseXForm& model)
{
    PersistedPair pair;
    Write(model, pair);
    OwnedReport report;
    EXPECT_EQ(jmif_ObjectStore(path.c_str(), pair.Object(), pair.Design(), report.Location()), 0);
    EXPECT_FALSE(report) << DescribeChain(report.Get());
}

// Expects an empty pair: the host call writes straight through the addresses of the owned
// pointers, so an object already held there would be overwritten without being released.
void Load(const std::string& path, PersistedPair& pair)
{
    OwnedReport report;
    EXPECT_EQ(jmif_ObjectLoad(path.c_str(), pair.ObjectOut(), pair.DesignOut(), report.Location()), 0);
    EXPECT_FALSE(report) << DescribeChain(report.Get());
}

std::vector<char> FileBytes(const std::string& path)
{
    // Binary mode keeps newline translation out of the byte comparison. A file that can't be
    // opened gives an empty vector rather than an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the stored model into a loaded model with another affine, and through the constructor.
void ExpectReadsBackAs(const std::string& path, const PiecewiseXForm& expected)
{
    PersistedPair pair;
    Load(path, pair);
    // An ASSERT in a helper returns from the helper only; the calling test goes on, for instance
    // with its next case.
    ASSERT_NE(pair.Object(), nullptr);
    // The target starts with a piece, regions and an affine of its own, so the read has to replace
    // existing state. Anything left over from this model would show in the comparisons below.
    std::unique_ptr<PiecewiseXForm> target = NewModel({{kIdentity, Rectangle(-3, -3, -1, -1), Rectangle(3, 3, 1, 1)}});
    target->SetupAppendedAffine(kAppended.data());
    OwnedReport report;
    target->ConvertFromMIFable(pair.Object(), pair.Design(), report.Location());
    EXPECT_FALSE(report) << DescribeChain(report.Get());
    EXPECT_EQ(target->PieceCount(), expected.PieceCount());
    EXPECT_EQ(target->IsSameAs(expected), 1);
    // A successful read also resets the appended affine: kAppended was set above, and kIdentity
    // must be there now.
    EXPECT_EQ(AppendedAffineOf(*target), kIdentity);

    // The constructor takes no report location, so a failure in it can show only through the
    // comparison. It reads the same pair a second time, which also requires that the first read
    // left the object and design usable.
    PiecewiseXForm constructed(pair.Object(), pair.Design());
    EXPECT_EQ(constructed.IsSameAs(expected), 1);
    EXPECT_EQ(AppendedAffineOf(constructed), kIdentity);
}

TEST_F(PersistRoundTrip, ModelsOfAffinePiecesReadBackTheSame)
{
    // An empty vertex list stands for a missing region; the others are flat x, y sequences. The
    // awkward values break under any lossy step: -0.0 loses its sign if normalised, 1e-310 lies
    // below the smallest normal double and becomes zero if such values are flushed, and
    // 7.000000000000001 turns into 7 when rounded to 15 digits.
    struct Case {
        const char* label;
        std::vector<PieceSpec> pieces;
    } cases[] = {
        {"one piece without regions", {{{1.0, 0.0, 0.5, 0.0, 1.0, -0.5}, {}, {}}}},
        {"one piece with regions", {{{2.0, 0.0, 0.0, 0.0, 2.0, 0.0}, Rectangle(0, 0, 4, 4), Rectangle(0, 0, 8, 8)}}},
        {"several pieces",
         {{{1.0, 0.0, 0.5, 0.0, 1.0, -0.5}, {}, {}},
          {{2.0, 0.0, 0.0, 0.0, 2.0, 0.0}, Rectangle(0, 0, 4, 4), Rectangle(0, 0, 8, 8)},
          {{1.0, 0.5, 10.0, -0.5, 1.0, 20.0},
           {5, 5, 9, 5, 9, 9, 7, 11, 5, 9},
           {15, 20, 19, 18, 23, 22, 22, 27, 15, 25}},
          {{-1.0, 0.0, 0.0, 0.0, -1.0, 0.0}, Rectangle(-4, -4, -1, -1), Rectangle(1, 1, 4, 4)}}},
        {"pieces without regions between others",
         {{kIdentity, {}, {}},
          {{1.0, 0.0, 1.0, 0.0, 1.0, 1.0}, {}, {}},
          {{1.0, 0.0, 2.0, 0.0, 1.0, 2.0}, Rectangle(0.1, 0.2, 0.3, 0.4), Rectangle(2.1, 2.2, 2.3, 2.4)},
          {{1.0, 0.0, 3.0, 0.0, 1.0, 3.0}, {}, {}}}},
        {"awkward coordinates",
         {{kIdentity, {}, {}},
          {{1e-300, 0.0, -0.0, 0.0, 1e300, 0.1},
           {-0.0, 0.1, 1.0 / 3.0, -0.0, 7.000000000000001, 2.0 / 3.0},
           {1e-310, 1e-310, 2e-310, 1e-310, 2e-310, 2e-310}}}},
    };
    // All cases share one folder and one file name, so each store must fully replace the file of
    // the case before it.
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PiecewiseXForm original = MakeModel(c.pieces);
        // Without this a model that lost pieces while being built could be stored, read back and
        // found equal to itself.
        ASSERT_EQ(original.PieceCount(), static_cast<int32_t>(c.pieces.size()));
        const std::string path = folder.File("model.pwm");
        Store(path, original);
        ExpectReadsBackAs(path, original);
    }
}

// Chains keep every step and every title, however many of each.
TEST_F(PersistRoundTrip, ChainsWithUnequalTitleAndStepCountsReadBackWhole)
{
    XFormPtr plain = MakeAffine({1.0, 0.0, 0.5, 0.0, 1.0, -0.5});
    XFormPtr twoTitlesThreeSteps = MakeChain(3, {u"fit of 14 May", u"second pass"});
    XFormPtr threeTitlesTwoSteps = MakeChain(2, {u"a", u"b\u00e9", u"third title"});
    RegionPtr source = MakeRectangle(0, 0, 4, 4);
    RegionPtr destination = MakeRectangle(10, 10, 14, 14);
    PiecewiseXForm original = ModelOver({plain.get(), twoTitlesThreeSteps.get(), threeTitlesTwoSteps.get()},
                                        {nullptr, source.get(), nullptr}, {nullptr, destination.get(), nullptr});
    ScratchFolder folder;
    const std::string path = folder.File("chains.pwm");
    Store(path, original);
    ExpectReadsBackAs(path, original);

    // Steps and titles are compared one by one here, so the test doesn't depend on how much of a
    // chain IsSameAs looks at.
    PersistedPair pair;
    Load(path, pair);
    PiecewiseXForm loaded(pair.Object(), pair.Design());
    ASSERT_EQ(loaded.PieceCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const jxfr_XForm* was = original.PieceXForm(i);
        const jxfr_XForm* is = loaded.PieceXForm(i);
        EXPECT_EQ(jxfr_XFormStepCount(is), jxfr_XFormStepCount(was));
        // Must stop on a mismatch, because the loop below indexes the loaded titles by the
        // original's count.
        ASSERT_EQ(jxfr_XFormTitleCount(is), jxfr_XFormTitleCount(was));
        for (int32_t t = 0; t < jxfr_XFormTitleCount(was); ++t) {
            EXPECT_EQ(Utf8(jxfr_XFormTitle(is, t)), Utf8(jxfr_XFormTitle(was, t)));
        }
    }
    // Fixed numbers catch a loss that happened while the original model was being built; the
    // comparisons above would find both sides equally short.
    EXPECT_EQ(jxfr_XFormStepCount(loaded.PieceXForm(1)), 3);
    EXPECT_EQ(jxfr_XFormTitleCount(loaded.PieceXForm(2)), 3);
}

// Only a region's first polygon record is persisted: a region of two polygons reads back as the
// region of its outline.
TEST_F(PersistRoundTrip, RegionOfSeveralPolygonRecordsReadsBackAsItsOutline)
{
    // The top band of a U cuts its two prongs apart: two polygons.
    RegionPtr u = MakeRegion({0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3});
    // The U is open between x = 1 and x = 2 above y = 1. Cutting it with the band from y = 2
    // upwards leaves the squares (0,2)-(1,3) and (2,2)-(3,3), which don't touch.
    RegionPtr band = MakeRectangle(-1, 2, 4, 4);
    OwnedReport report;
    RegionPtr prongs(jmos_PolyIntersect(u.get(), band.get(), 0.0, report.Location()));
    ASSERT_FALSE(report) << DescribeChain(report.Get());
    ASSERT_NE(prongs, nullptr);
    ASSERT_GE(prongs->polygonCount, 2);

    // The outline as the writer sees it: the block made from the first record.
    Jfga_CoordBlock* block = jmos_PolygonToCoordinateBlock(&prongs->polygons[0], report.Location());
    ASSERT_NE(block, nullptr) << DescribeChain(report.Get());
    RegionPtr outline(jmos_SingleCoordBlockToRegion(block, 0, report.Location()));
    // The block is deleted before the checks, since a failing ASSERT returns at once and would
    // leave it allocated.
    jfga_CoordBlockDelete(block, report.Location());
    ASSERT_FALSE(report) << DescribeChain(report.Get());
    ASSERT_NE(outline, nullptr);
    // Fewer vertices show that the outline really lacks part of the prongs.
    EXPECT_LT(outline->vertexCount, prongs->vertexCount);

    XFormPtr plain = MakeAffine(kIdentity);
    XFormPtr shift = MakeAffine({1.0, 0.0, 5.0, 0.0, 1.0, 5.0});
    RegionPtr destination = MakeRectangle(5, 7, 8, 9);
    PiecewiseXForm original =
        ModelOver({plain.get(), shift.get()}, {nullptr, prongs.get()}, {nullptr, destination.get()});
    PiecewiseXForm expected =
        ModelOver({plain.get(), shift.get()}, {nullptr, outline.get()}, {nullptr, destination.get()});
    // Proves that IsSameAs can tell the two models apart; otherwise reading back as expected would
    // say nothing about which of them was stored.
    EXPECT_EQ(original.IsSameAs(expected), 0);

    ScratchFolder folder;
    const std::string path = folder.File("prongs.pwm");
    Store(path, original);
    ExpectReadsBackAs(path, expected);
}

// Two models that differ only in their appended affines store the same bytes.
TEST_F(PersistRoundTrip, AppendedAffineIsNotStored)
{
    const std::vector<PieceSpec> pieces = {
        {{1.0, 0.0, 0.5, 0.0, 1.0, -0.5}, {}, {}},
        {{2.0, 0.0, 0.0, 0.0, 2.0, 0.0}, Rectangle(0, 0, 4, 4), Rectangle(0, 0, 8, 8)},
    };
    PiecewiseXForm plain = MakeModel(pieces);
    PiecewiseXForm shifted = MakeModel(pieces);
    shifted.SetupAppendedAffine(kAppended.data());
    ScratchFolder folder;
    Store(folder.File("plain.pwm"), plain);
    Store(folder.File("shifted.pwm"), shifted);
    const std::vector<char> bytes = FileBytes(folder.File("plain.pwm"));
    // FileBytes returns nothing for an unreadable file, and two such results would compare equal
    // below.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, FileBytes(folder.File("shifted.pwm")));
    // The shifted model reads back as the plain one, with an identity affine, so its appended
    // affine is lost on the way through the file.
    ExpectReadsBackAs(folder.File("shifted.pwm"), plain);
}

} // namespace
} // namespace pwtest
