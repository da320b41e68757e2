// The warp's transformer maps through the model's kept index, shared by every thread's clone: its
// exact results are the class's, bit for bit (a row run as the class's window of it, other points
// as its point batches, the kit's hull rule where piece 0 gives no value), in both directions, and
// a clone copies no model and maps what its origin maps, on many threads at once.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gdal_alg.h>
#include <gdal_alg_priv.h>

#include "hostkit/testing.h"
#include "model/HullTolerantMapping.h"
#include "piecewise/kit/Fit.h"
#include "raster/ModelTransformer.h"
#include "support/HostFixture.h"

namespace {

using piecewise::kit::FitMethod;
using piecewise::kit::FitOptions;
using piecewise::kit::Model;
using piecewise::kit::ModelTransformer;
using piecewise::kit::OutsideKind;
using piecewise::kit::PointPair;

class KitModelTransformer : public pwtest::HostFixture {};

// A scan's spline over a 400 x 300 image: a few thousand pieces on a map of 2.5 units a pixel.
Model ScanModel(OutsideKind outside)
{
    std::vector<PointPair> points;
    for (int k = 0; k < 60; ++k) {
        const double x = std::fmod(37.0 * k + 11, 380) + 10, y = std::fmod(53.0 * k + 7, 280) + 10;
        const double residual = 1.5 * std::sin(7.0 * k);
        points.push_back({{x, y},
                          {400000 + 2.5 * x + 30 * std::sin(x / 60) + residual,
                           7000000 - 2.5 * y + 25 * std::cos(x / 80) + 12 * std::cos(y / 45) - residual}});
    }
    FitOptions options;
    options.method = FitMethod::ThinPlateSpline;
    options.image = piecewise::kit::Size{400, 300};
    options.outside = outside;
    return piecewise::kit::Fit(points, options).model;
}

// An output grid a little wider than the image's map, so that rows leave the mesh, turned a hair and
// with steps that no sum gives exactly.
constexpr std::array<double, 6> kGrid{399900.1234567, 2.4999871, 0.0013, 7000150.7654321, 0.0011, -2.5000213};
constexpr int kColumns = 480;

bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

struct Points {
    std::vector<double> x, y;
    std::vector<int> success;
};

// Pixel centres of output row r, columns first .. first + count - 1.
Points Row(int r, int first = 0, int count = kColumns)
{
    Points p;
    for (int i = 0; i < count; ++i) {
        p.x.push_back(first + i + 0.5);
        p.y.push_back(r + 0.5);
    }
    p.success.assign(static_cast<size_t>(count), -1);
    return p;
}

// What the transformer gave before it kept an index: the class on its own copy of the inverse, a
// row run as a window through the appended affine, other points as a batch, then the points
// without an image through the kit's hull rule, from their map positions.
std::vector<double> ClassReference(const PiecewiseXForm& inverse, const Points& p, bool rowRun, bool untaken)
{
    PiecewiseXForm copy(inverse);
    const int count = static_cast<int>(p.x.size());
    std::vector<double> xy(2 * p.x.size());
    const std::array<double, 6>& g = kGrid;
    Jerr_ErrorReport* report = nullptr;
    if (rowRun) {
        // Whole steps count their columns from the grid's first, as a window placed in the row.
        const double step = p.x[1] - p.x[0];
        const double first = step == 1 ? std::floor(p.x[0]) : 0.0;
        const double origin = p.x[0] - first;
        const double affine[6] = {g[1] * step, 0.0, g[0] + g[1] * origin + g[2] * p.y[0],
                                  g[4] * step, 0.0, g[3] + g[4] * origin + g[5] * p.y[0]};
        copy.SetupAppendedAffine(affine);
        Jgda_Window window{count, 1, static_cast<int32_t>(first), 0};
        copy.TransformWindow(&window, xy.data(), &report);
    } else {
        for (int i = 0; i < count; ++i) {
            xy[2 * i] = g[0] + g[1] * p.x[i] + g[2] * p.y[i];
            xy[2 * i + 1] = g[3] + g[4] * p.x[i] + g[5] * p.y[i];
        }
        copy.Transform(count, xy.data(), nullptr, &report);
    }
    EXPECT_EQ(report, nullptr);
    jerr_DeleteErrorReportEx(&report);
    if (untaken) {
        const piecewise::kit::HullTolerantMapping rule(copy);
        for (int i = 0; i < count; ++i) {
            if (!std::isfinite(xy[2 * i]) || !std::isfinite(xy[2 * i + 1])) {
                double at[2] = {g[0] + g[1] * p.x[i] + g[2] * p.y[i], g[3] + g[4] * p.x[i] + g[5] * p.y[i]};
                rule.Map(1, at);
                xy[2 * i] = at[0];
                xy[2 * i + 1] = at[1];
            }
        }
    }
    return xy;
}

// Maps the points from output to source pixels exactly; returns the number that differ from the
// reference in a bit or in their success flag.
int Differing(ModelTransformer& transformer, const PiecewiseXForm& inverse, Points p, bool rowRun, bool untaken)
{
    const std::vector<double> expected = ClassReference(inverse, p, rowRun, untaken);
    EXPECT_EQ(piecewise::kit::TransformThroughModel(&transformer, TRUE, static_cast<int>(p.x.size()), p.x.data(),
                                                    p.y.data(), nullptr, p.success.data()),
              TRUE);
    int differing = 0;
    for (size_t i = 0; i < p.x.size(); ++i) {
        const bool finite = std::isfinite(expected[2 * i]) && std::isfinite(expected[2 * i + 1]);
        const bool same = finite ? SameBits(p.x[i], expected[2 * i]) && SameBits(p.y[i], expected[2 * i + 1])
                                 : std::isnan(p.x[i]) == std::isnan(expected[2 * i]);
        differing += same && p.success[i] == (finite ? 1 : 0) ? 0 : 1;
    }
    return differing;
}

TEST_F(KitModelTransformer, ExactMappingIsTheClassesBitForBit)
{
    for (OutsideKind outside : {OutsideKind::Skirt, OutsideKind::None}) {
        const Model model = ScanModel(outside);
        ASSERT_GT(model.PieceCount(), 500);
        const Model inverse = model.Inverse();
        const bool untaken = outside == OutsideKind::None;
        const std::string label = untaken ? "outside none" : "skirt";
        std::unique_ptr<ModelTransformer> transformer =
            piecewise::kit::MakeModelTransformer(model.XForm(), inverse.XForm());
        piecewise::kit::SetDestinationGeoTransform(*transformer, kGrid.data());
        for (int r = 0; r < 330; r += 7) {
            EXPECT_EQ(Differing(*transformer, inverse.XForm(), Row(r), true, untaken), 0) << label << " row " << r;
            // A short run in the middle of a row, and points that are no row run.
            EXPECT_EQ(Differing(*transformer, inverse.XForm(), Row(r, 101, 17), true, untaken), 0) << label;
            Points scattered = Row(r, 0, 50);
            for (size_t i = 0; i < scattered.y.size(); ++i) {
                scattered.y[i] += 0.37 * static_cast<double>(i % 5);
            }
            EXPECT_EQ(Differing(*transformer, inverse.XForm(), scattered, false, untaken), 0) << label;
        }
        // Source pixels to output pixels through the forward model, as its class maps them.
        Points source = Row(0, 0, 400);
        for (size_t i = 0; i < source.y.size(); ++i) {
            source.y[i] = 0.75 * static_cast<double>(i);
            source.x[i] -= 5; // a few before the mesh
        }
        std::vector<double> expected;
        for (size_t i = 0; i < source.x.size(); ++i) {
            expected.insert(expected.end(), {source.x[i], source.y[i]});
        }
        const Points input = source;
        model.Map(expected);
        ASSERT_EQ(piecewise::kit::TransformThroughModel(transformer.get(), FALSE, 400, source.x.data(), source.y.data(),
                                                        nullptr, source.success.data()),
                  TRUE);
        double back[6];
        ASSERT_TRUE(GDALInvGeoTransform(const_cast<double*>(kGrid.data()), back));
        for (size_t i = 0; i < source.x.size(); ++i) {
            const double column = back[0] + back[1] * expected[2 * i] + back[2] * expected[2 * i + 1];
            const double row = back[3] + back[4] * expected[2 * i] + back[5] * expected[2 * i + 1];
            if (!std::isfinite(expected[2 * i])) {
                EXPECT_EQ(source.success[i], 0) << label << " " << input.x[i];
                continue;
            }
            EXPECT_NEAR(source.x[i], column, 1e-9) << label << " " << input.x[i];
            EXPECT_NEAR(source.y[i], row, 1e-9) << label << " " << input.x[i];
        }
    }
}

TEST_F(KitModelTransformer, ACloneSharesTheModelsAndMapsAsItsOrigin)
{
    const Model model = ScanModel(OutsideKind::Skirt);
    const Model inverse = model.Inverse();
    std::unique_ptr<ModelTransformer> origin = piecewise::kit::MakeModelTransformer(model.XForm(), inverse.XForm());
    piecewise::kit::SetDestinationGeoTransform(*origin, kGrid.data());
    piecewise::kit::SetErrorThreshold(*origin, 0.125);
    Points before = Row(5);
    ASSERT_EQ(piecewise::kit::TransformThroughModel(origin.get(), TRUE, kColumns, before.x.data(), before.y.data(),
                                                    nullptr, before.success.data()),
              TRUE);
    const int64_t regions = jtst_Live(JTST_REGIONS), xforms = jtst_Live(JTST_XFORMS);
    auto* clone = static_cast<ModelTransformer*>(GDALCloneTransformer(origin.get()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(jtst_Live(JTST_REGIONS), regions);
    EXPECT_EQ(jtst_Live(JTST_XFORMS), xforms);
    EXPECT_EQ(clone->models.get(), origin->models.get());
    EXPECT_EQ(clone->errorThreshold, 0.125);
    EXPECT_NE(clone->approximate, origin->approximate);
    for (int r = 0; r < 300; r += 13) {
        Points a = Row(r), b = Row(r);
        ASSERT_EQ(piecewise::kit::TransformThroughModel(origin.get(), TRUE, kColumns, a.x.data(), a.y.data(), nullptr,
                                                        a.success.data()),
                  TRUE);
        ASSERT_EQ(piecewise::kit::TransformThroughModel(clone, TRUE, kColumns, b.x.data(), b.y.data(), nullptr,
                                                        b.success.data()),
                  TRUE);
        EXPECT_EQ(a.x, b.x) << r;
        EXPECT_EQ(a.y, b.y) << r;
        EXPECT_EQ(a.success, b.success) << r;
    }
    GDALDestroyTransformer(clone);
    EXPECT_EQ(jtst_Live(JTST_REGIONS), regions);
    // The clone's end leaves the shared models whole for the origin.
    piecewise::kit::SetErrorThreshold(*origin, 0.125); // drops the rows it kept
    Points after = Row(5);
    ASSERT_EQ(piecewise::kit::TransformThroughModel(origin.get(), TRUE, kColumns, after.x.data(), after.y.data(),
                                                    nullptr, after.success.data()),
              TRUE);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

// Many threads, each with its own clone, map at once through the one shared index (also under
// the thread sanitizer): each gets what the origin gives on its own.
TEST_F(KitModelTransformer, WarpThreadsShareOneIndex)
{
    const Model model = ScanModel(OutsideKind::None);
    const Model inverse = model.Inverse();
    std::unique_ptr<ModelTransformer> origin = piecewise::kit::MakeModelTransformer(model.XForm(), inverse.XForm());
    piecewise::kit::SetDestinationGeoTransform(*origin, kGrid.data());
    constexpr int kThreads = 6, kRows = 330;
    std::vector<Points> expected;
    for (int r = 0; r < kRows; ++r) {
        expected.push_back(Row(r));
        Points& p = expected.back();
        ASSERT_EQ(piecewise::kit::TransformThroughModel(origin.get(), TRUE, kColumns, p.x.data(), p.y.data(), nullptr,
                                                        p.success.data()),
                  TRUE);
    }
    std::vector<ModelTransformer*> clones;
    for (int t = 0; t < kThreads; ++t) {
        clones.push_back(static_cast<ModelTransformer*>(GDALCloneTransformer(origin.get())));
        ASSERT_NE(clones.back(), nullptr);
    }
    std::vector<int> differing(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = t; r < kRows; r += kThreads) {
                Points p = Row(r);
                piecewise::kit::TransformThroughModel(clones[t], TRUE, kColumns, p.x.data(), p.y.data(), nullptr,
                                                      p.success.data());
                for (int i = 0; i < kColumns; ++i) {
                    const bool same = (SameBits(p.x[i], expected[r].x[i]) && SameBits(p.y[i], expected[r].y[i])) ||
                                      (std::isnan(p.x[i]) && std::isnan(expected[r].x[i]));
                    differing[t] += same && p.success[i] == expected[r].success[i] ? 0 : 1;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(differing[t], 0) << t;
        GDALDestroyTransformer(clones[t]);
    }
}

} // namespace
