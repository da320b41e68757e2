// A warp's progress callback: told a rising fraction up to the whole, and able to cancel, which
// leaves no output and nothing else behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/GdalWarp.h"
#include "piecewise/kit/Import.h"
#include "support/TestFiles.h"

namespace {

piecewise::kit::Model SampleModel()
{
    return piecewise::kit::Fit(piecewise::kit::ReadControlPointFile(pwtest::SourcePath("data/sample.gcps"))).model;
}

TEST(KitWarpProgress, RisesToTheWhole)
{
    pwtest::TempFolder folder;
    piecewise::kit::Model model = SampleModel();
    for (const char* name : {"out.tif", "out.png"}) { // written in place, and copied from a scratch file
        piecewise::kit::WarpRequest request;
        request.input = pwtest::SourcePath("data/sample.png");
        request.output = folder / name;
        std::vector<double> told;
        request.progress = [&](double done) {
            told.push_back(done);
            return true;
        };
        piecewise::kit::WarpWithGdal(model.XForm(), request);
        ASSERT_FALSE(told.empty()) << name;
        for (size_t i = 1; i < told.size(); ++i) {
            EXPECT_LT(told[i - 1], told[i]) << name << " at " << i;
        }
        EXPECT_EQ(told.back(), 1.0) << name;
        EXPECT_TRUE(pwtest::Exists(folder / name));
    }
}

TEST(KitWarpProgress, FalseCancelsAndLeavesNothing)
{
    pwtest::TempFolder folder;
    piecewise::kit::Model model = SampleModel();
    pwtest::WriteText(folder / "kept.tif", "before");
    for (const char* name : {"new.tif", "kept.tif", "new.png"}) {
        piecewise::kit::WarpRequest request;
        request.input = pwtest::SourcePath("data/sample.png");
        request.output = folder / name;
        int calls = 0;
        request.progress = [&](double) {
            ++calls;
            return false;
        };
        EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::WarpWithGdal(model.XForm(), request); }), "warp cancelled")
            << name;
        EXPECT_EQ(calls, 1) << name; // never asked again once it said no
    }
    EXPECT_EQ(pwtest::ReadText(folder / "kept.tif"), "before");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"kept.tif"}));
}

} // namespace
