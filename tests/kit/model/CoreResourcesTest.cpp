// The kit's core in process: building, storing, loading and warping leave no host resource
// behind.
#include <gtest/gtest.h>

#include "fit/ControlPointFit.h"
#include "formats/ControlPoints.h"
#include "hostkit/testing.h"
#include "model/ModelFile.h"
#include "model/ModelInverse.h"
#include "piecewise/kit/ArrayWarp.h"
#include "piecewise/kit/Error.h"
#include "support/TestFiles.h"

namespace {

// Five of the points follow x' = 100 + 2x, y' = 200 - 2y. The point (5, 5) would land on (110,
// 190) that way but is given as (110.5, 190.25), so no single affine fits all six.
piecewise::kit::ControlPoints Square()
{
    return piecewise::kit::ParseControlPoints(
        "0 0 100 200\n10 0 120 200\n0 10 100 180\n10 10 120 180\n5 5 110.5 190.25\n2 7 104 186\n", "g");
}

// Index k holds the count of resource kind k, so comparing two of these vectors checks each kind
// by itself: a leak of one kind cannot be offset by another.
std::vector<int64_t> LiveCounts()
{
    std::vector<int64_t> counts;
    for (int kind = 0; kind < JTST_RESOURCE_KINDS; ++kind) {
        counts.push_back(jtst_Live(static_cast<Jtst_Resource>(kind)));
    }
    return counts;
}

TEST(CoreResources, BuildStoreLoadInvertAndWarpLeaveNothingLive)
{
    std::vector<int64_t> before = LiveCounts();
    {
        // The owners live in this inner block so that their destructors have run when the counts
        // are taken again; inside it, live models would count as leaks.
        pwtest::TempFolder folder;
        piecewise::kit::ControlPoints points = Square();
        piecewise::kit::BuiltModel built =
            piecewise::kit::FitControlPoints(points, piecewise::kit::DefaultKind::Poly2, "g");
        piecewise::kit::StoreModel(*built.model, folder / "m.pwm");
        std::unique_ptr<PiecewiseXForm> loaded = piecewise::kit::LoadModel(folder / "m.pwm");
        EXPECT_TRUE(loaded->IsSameAs(*built.model));
        // InvertModel changes the model it is given, so it gets a copy: the warp below needs the
        // loaded model as it was read.
        PiecewiseXForm inverse(*loaded);
        piecewise::kit::InvertModel(inverse, "m");
        std::vector<uint8_t> image(10 * 10, 0);
        piecewise::kit::ArrayWarpRequest request;
        request.samples = image.data();
        request.byteCount = image.size();
        request.dataType = "Byte";
        request.width = request.height = 10;
        request.bands = 1;
        request.threads = 3;
        request.workingMemoryBytes = 1024 * 1024;
        piecewise::kit::ArrayWarpResult out = piecewise::kit::WarpArray(*loaded, request);
        EXPECT_EQ(out.samples.size(), static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
        pwtest::WriteText(folder / "bad.pwm", "not a model");
        EXPECT_THROW(piecewise::kit::LoadModel(folder / "bad.pwm"), piecewise::kit::Error);
    }
    EXPECT_EQ(LiveCounts(), before);
}

TEST(CoreResources, FailedFitsLeaveNothingLive)
{
    std::vector<int64_t> before = LiveCounts();
    piecewise::kit::ControlPoints few = Square();
    EXPECT_THROW(piecewise::kit::FitControlPoints(few, piecewise::kit::DefaultKind::Poly3, "g"),
                 piecewise::kit::Error); // 6 of 10 points
    // Three points are enough in number for an affine, but these lie on the line y = x and leave
    // it undetermined.
    piecewise::kit::ControlPoints line = piecewise::kit::ParseControlPoints("0 0 1 1\n1 1 2 2\n2 2 3 3\n", "g");
    EXPECT_THROW(piecewise::kit::FitControlPoints(line, piecewise::kit::DefaultKind::Affine, "g"),
                 piecewise::kit::Error);
    EXPECT_EQ(LiveCounts(), before);
}

TEST(CoreResources, HostFailuresMidwayGiveOneLineAndLeaveNothing)
{
    std::vector<int64_t> before = LiveCounts();
    pwtest::TempFolder folder;
    struct Case {
        Jtst_Operation op;
        int32_t nth;
        std::string error;
    };
    // Piece 1 takes region calls 1 and 2, for its source and destination, so call 4 is the second
    // region of piece 2. Transforms start at piece 0, so call 3 is that of piece 2.
    const Case cases[] = {
        {JTST_jmos_RegionFromVertices, 4, "g: cannot make piece 2: injected fault"},
        {JTST_jxfr_XFormCreate, 3, "g: cannot make piece 2: injected fault"},
        {JTST_jmif_ObjectEncode, 1, folder / "m.pwm" + ": cannot write: injected fault"},
    };
    for (const Case& c : cases) {
        std::string error = "(no error)";
        {
            piecewise::kit::ControlPoints points = Square();
            // Armed only here, so that nth counts calls from the start of the fit.
            jtst_FailCall(c.op, c.nth, JTST_FAULT_BOTH);
            try {
                piecewise::kit::BuiltModel built =
                    piecewise::kit::FitControlPoints(points, piecewise::kit::DefaultKind::Affine, "g");
                piecewise::kit::StoreModel(*built.model, folder / "m.pwm");
            } catch (const piecewise::kit::Error& e) {
                error = e.what();
            }
            jtst_ClearFaults();
        }
        EXPECT_EQ(error, c.error) << jtst_OperationName(c.op);
        // A failed store must leave no partial file under any name. The folder serves all cases,
        // so a leftover would fail the later ones too.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{}) << jtst_OperationName(c.op);
        EXPECT_EQ(LiveCounts(), before) << jtst_OperationName(c.op);
    }
}

} // namespace
