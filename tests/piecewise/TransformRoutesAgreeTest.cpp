// The grid route against the scan of every piece, on random models and batches: the same
// images bit for bit, the same transform calls with the same points, the same region tests, and
// the same state after a failure.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hostkit/testing.h"
#include "piecewise/PiecewiseXForm.h"
#include "support/CallLog.h"
#include "support/HostFixture.h"
#include "support/Models.h"
#include "support/Reports.h"
#include "support/TestFiles.h"
#include "TransformSupport.h"

namespace pwtest {
namespace {

// Random models and batches go through MapBatch by different ways, and RunOn reduces each run to
// an Outcome that can be compared with another run's over the same model. The scan is the
// yardstick: the grid route must match its Outcome, first without a fault and then with the same
// fault planned for both. The generators share one engine by reference, so an added or removed
// draw changes the models and batches that follow it. Two more tests use a model of 4500 small
// pieces and demand a minimum number of transforms.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Outlines on a lattice of step 1 over [0, 40], so that lattice points fall on their vertices
// and edges: triangles (some collinear), rectangles, L shapes and stars (concave).
std::vector<double> RandomOutline(std::mt19937& rng)
{
    std::uniform_int_distribution<int> coordinate(0, 40);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> size(1, 12);
    const double x0 = coordinate(rng);
    const double y0 = coordinate(rng);
    switch (kind(rng)) {
    case 0:
        return {x0,
                y0,
                static_cast<double>(coordinate(rng)),
                static_cast<double>(coordinate(rng)),
                static_cast<double>(coordinate(rng)),
                static_cast<double>(coordinate(rng))};
    case 1:
        return Rectangle(x0, y0, x0 + size(rng), y0 + size(rng));
    case 2: {
        // Both sides are 2 to 13, so their halves round down to at least 1 and stay below the full
        // length: the notch never vanishes. With w = 5 and h = 4 the inner corner is (x0 + 2, y0 +
        // 2).
        const double w = size(rng) + 1;
        const double h = size(rng) + 1;
        const double cx = std::floor(w / 2);
        const double cy = std::floor(h / 2);
        return {x0, y0, x0 + w, y0, x0 + w, y0 + cy, x0 + cx, y0 + cy, x0 + cx, y0 + h, x0, y0 + h};
    }
    default: {
        std::vector<double> star;
        const int spikes = 4 + static_cast<int>(rng() % 4);
        const double outer = size(rng) + 2;
        for (int k = 0; k < 2 * spikes; ++k) {
            const double angle = 3.141592653589793 * k / spikes;
            // Even steps are the tips, odd steps the notches between them, and rounding puts both
            // on the lattice. With outer = 3 and four spikes, k = 0 gives (x0 + 3, y0); k = 1 at
            // 45 degrees has radius 1 and rounds 0.71 to 1, giving (x0 + 1, y0 + 1).
            const double radius = (k % 2 == 0) ? outer : outer / 3;
            star.push_back(x0 + std::round(radius * std::cos(angle)));
            star.push_back(y0 + std::round(radius * std::sin(angle)));
        }
        return star;
    }
    }
}

std::vector<PieceSpec> RandomModel(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<double> coefficient(-3.0, 3.0);
    std::vector<PieceSpec> specs;
    for (int i = 0; i < count; ++i) {
        PieceSpec spec;
        // Elements 2 and 5 are the translation. Multiples of the piece's number there set pieces
        // apart even where their random coefficients are close: piece 3 adds (300, -21).
        spec.coefficients = {coefficient(rng), coefficient(rng), 100.0 * i,
                             coefficient(rng), coefficient(rng), -7.0 * i};
        // The conditional binds loosest: piece 0 gets an outline half the time, the others six
        // times in seven. A piece passed over keeps both outlines empty.
        if (i == 0 ? rng() % 2 == 0 : rng() % 7 != 0) {
            spec.source = RandomOutline(rng);
            spec.destination = spec.source;
        }
        specs.push_back(std::move(spec));
    }
    return specs;
}

std::vector<double> RandomPoints(std::mt19937& rng, int n)
{
    std::uniform_int_distribution<int> lattice(-2, 42);
    std::uniform_real_distribution<double> anywhere(-5.0, 45.0);
    std::vector<double> points;
    for (int j = 0; j < n; ++j) {
        const unsigned pick = rng() % 20;
        double x;
        double y;
        if (pick < 8) {
            x = lattice(rng);
            y = lattice(rng);
        } else if (pick < 10) {
            x = lattice(rng) + 0.5;
            y = lattice(rng);
        } else if (pick < 17) {
            x = anywhere(rng);
            y = anywhere(rng);
        } else if (pick == 17) {
            x = rng() % 2 ? kNaN : anywhere(rng);
            y = rng() % 2 ? kNaN : lattice(rng);
        } else if (pick == 18) {
            x = rng() % 2 ? kInf : -kInf;
            y = lattice(rng);
        } else {
            // Negative zero equals zero in comparisons but has different bits, so a route that
            // lost the sign would show in a bitwise check. 1e300 is finite yet far beyond what a
            // 64-bit integer holds.
            x = -0.0;
            y = 1e300;
        }
        points.push_back(x);
        points.push_back(y);
    }
    return points;
}

// Two outcomes can be compared only if they come from the same model object, since regionTests is
// keyed by the addresses of its outline records.
struct Outcome {
    std::vector<double> result;
    std::vector<std::tuple<int, std::vector<double>>> transforms; // piece, points received
    std::vector<std::tuple<int, const void*, int64_t>> calls;     // every call but the region tests
    std::map<const void*, int> regionTests;                       // per outline record
    std::vector<std::string> messages;
};

// With `rows`, the points are a window's pixels and go by the span route instead of `way`.
Outcome RunOn(Way way, const PiecewiseXForm& model, const std::vector<double>& input, bool inPlace,
              const Jtst_Operation failOp = JTST_OP_NONE, int32_t failNth = 0,
              const piecewise::PixelRows* rows = nullptr)
{
    Outcome outcome;
    std::vector<double> buffer = input;
    std::vector<double> output(input.size(), 0.25);
    OwnedReport err;
    if (failOp != JTST_OP_NONE) {
        jtst_FailCall(failOp, failNth, JTST_FAULT_BOTH);
    }
    {
        TransformWatch watch;
        CallLog log;
        const auto n = static_cast<int32_t>(input.size() / 2);
        if (rows != nullptr) {
            piecewise::MapPointBatch(PiecesOf(model), n, buffer.data(), inPlace ? nullptr : output.data(),
                                     err.Location(), piecewise::PointRoute::Spans, rows);
        } else {
            MapBatch(way, model, n, buffer.data(), inPlace ? nullptr : output.data(), err.Location());
        }
        log.Stop();
        jtst_ClearFaults();
        for (const SeenTransform& seen : watch.Calls()) {
            std::vector<double> flat;
            for (const auto& p : seen.points) {
                flat.push_back(p[0]);
                flat.push_back(p[1]);
            }
            outcome.transforms.emplace_back(PieceOfXForm(model, seen.xform), std::move(flat));
        }
        for (const Jtst_Call& call : log.Calls()) {
            if (call.op == JTST_jmos_PointInsidePoly) {
                ++outcome.regionTests[call.object];
            } else {
                // Blocks and matrices lie wherever the heap puts them; transforms are the model's.
                outcome.calls.emplace_back(call.op, call.op == JTST_jxfr_Transform ? call.object : nullptr, call.arg1);
            }
        }
    }
    outcome.result = inPlace ? buffer : output;
    outcome.messages = ChainMessages(err.Get());
    return outcome;
}

// Requires the same calls in the same order with bit-identical points. The vectors' own == would
// find a NaN point different from itself and would accept 0.0 for -0.0.
bool SameTransforms(const Outcome& a, const Outcome& b)
{
    if (a.transforms.size() != b.transforms.size()) {
        return false;
    }
    for (size_t k = 0; k < a.transforms.size(); ++k) {
        if (std::get<0>(a.transforms[k]) != std::get<0>(b.transforms[k]) ||
            !SameBits(std::get<1>(a.transforms[k]), std::get<1>(b.transforms[k]))) {
            return false;
        }
    }
    return true;
}

// The grid route skips the region test in cells that one piece covers wholly, so it may test a
// region fewer times than the scan, never more, and never one that the scan leaves alone.
bool NoMoreRegionTests(const Outcome& scan, const Outcome& grid)
{
    for (const auto& [outline, tests] : grid.regionTests) {
        const auto found = scan.regionTests.find(outline);
        if (found == scan.regionTests.end() || tests > found->second) {
            return false;
        }
    }
    return true;
}

int64_t RegionTestCount(const Outcome& outcome)
{
    int64_t total = 0;
    for (const auto& entry : outcome.regionTests) {
        total += entry.second;
    }
    return total;
}

class TransformRoutesAgree : public HostFixture {};

TEST_F(TransformRoutesAgree, RandomModelsAndBatches)
{
    const int counts[] = {1, 2, 3, 5, 8, 13, 40, 300};
    const int sizes[] = {1, 3, 4, 5, 9, 33, 200, 3000};
    std::mt19937 rng(20261222);
    for (int trial = 0; trial < 160; ++trial) {
        const int count = counts[trial % 8];
        const int n = sizes[(trial / 8) % 8];
        const bool inPlace = (trial / 64) % 2 == 1;
        SCOPED_TRACE("trial " + std::to_string(trial) + ": " + std::to_string(count) + " pieces, " + std::to_string(n) +
                     " points" + (inPlace ? ", in place" : ""));
        PiecewiseXForm model = MakeModel(RandomModel(rng, count));
        const std::vector<double> input = RandomPoints(rng, n);

        const Outcome scan = RunOn(Way::Scan, model, input, inPlace);
        const Outcome grid = RunOn(Way::Grid, model, input, inPlace);
        const Outcome member = RunOn(Way::Member, model, input, inPlace);
        ASSERT_TRUE(scan.messages.empty()) << scan.messages[0];
        EXPECT_TRUE(grid.messages.empty());
        EXPECT_TRUE(SameBits(scan.result, grid.result)) << "the images differ";
        EXPECT_TRUE(SameBits(scan.result, member.result)) << "the class's images differ";
        EXPECT_TRUE(SameTransforms(scan, grid)) << "the transform calls differ";
        EXPECT_EQ(scan.calls, grid.calls);
        EXPECT_TRUE(NoMoreRegionTests(scan, grid)) << "the grid tested a region the scan did not";

        // A failure at a random matrix or transform leaves the same state on both routes.
        if (!scan.transforms.empty()) {
            const Jtst_Operation op = rng() % 2 ? JTST_jgda_BaseDataCreate : JTST_jxfr_Transform;
            const int32_t nth = 1 + static_cast<int32_t>(rng() % scan.transforms.size());
            SCOPED_TRACE(std::string("failing ") + jtst_OperationName(op) + " #" + std::to_string(nth));
            const Outcome scanFailed = RunOn(Way::Scan, model, input, inPlace, op, nth);
            const Outcome gridFailed = RunOn(Way::Grid, model, input, inPlace, op, nth);
            EXPECT_FALSE(scanFailed.messages.empty());
            EXPECT_EQ(scanFailed.messages, gridFailed.messages);
            EXPECT_TRUE(SameBits(scanFailed.result, gridFailed.result)) << "the states after the failure differ";
            EXPECT_TRUE(SameTransforms(scanFailed, gridFailed));
        }
    }
}

PiecewiseXForm ManySmallPiecesModel(std::mt19937& rng)
{
    std::uniform_int_distribution<int> cell(0, 79);
    std::uniform_real_distribution<double> coefficient(0.5, 1.5);
    std::vector<PieceSpec> specs{{kIdentity, {}, {}}};
    for (int i = 1; i < 4500; ++i) {
        // Triangles on a half-unit lattice over [0, 40]^2, overlapping where two share a cell.
        const double x = cell(rng) * 0.5;
        const double y = cell(rng) * 0.5;
        // Pieces divisible by 3 are 0.5 by 1 rectangles, the rest right triangles with legs of 1.
        // With 4499 outlines on 6400 lattice positions, reaching into neighbouring positions, many
        // overlap and compete for the same points.
        const std::vector<double> outline =
            i % 3 == 0 ? Rectangle(x, y, x + 0.5, y + 1.0) : std::vector<double>{x, y, x + 1.0, y, x, y + 1.0};
        specs.push_back({{coefficient(rng), 0.0, 1.0 * i, 0.0, coefficient(rng), -1.0 * i}, outline, outline});
    }
    return MakeModel(specs);
}

void ExpectRoutesAgree(const PiecewiseXForm& model, const std::vector<double>& input, size_t leastTransforms)
{
    const Outcome scan = RunOn(Way::Scan, model, input, false);
    const Outcome grid = RunOn(Way::Grid, model, input, false);
    EXPECT_TRUE(scan.messages.empty());
    EXPECT_TRUE(grid.messages.empty());
    EXPECT_TRUE(SameBits(scan.result, grid.result)) << "the images differ";
    EXPECT_TRUE(SameTransforms(scan, grid)) << "the transform calls differ";
    EXPECT_EQ(scan.calls, grid.calls);
    EXPECT_TRUE(NoMoreRegionTests(scan, grid)) << "the grid tested a region the scan did not";
    EXPECT_GT(scan.transforms.size(), leastTransforms) << "the pieces should take points";
}

// A batch over a small part of a large model, as a raster window is: only the pieces whose box
// meets the points are gridded, yet pieces whose box just touches the points' extent, and NaN
// points that every piece is tried for, are still tested as the scan tests them.
TEST_F(TransformRoutesAgree, PointsOverPartOfTheModel)
{
    std::mt19937 rng(11);
    PiecewiseXForm model = ManySmallPiecesModel(rng);
    std::uniform_real_distribution<double> inside(12.0, 15.5);
    std::uniform_int_distribution<int> lattice(24, 31);
    for (int n : {500, 5000, 70000}) {
        SCOPED_TRACE(std::to_string(n) + " points");
        std::vector<double> input;
        for (int j = 0; j < n; ++j) {
            const unsigned pick = rng() % 10;
            double x = inside(rng);
            double y = inside(rng);
            if (pick < 3) {
                // On the half-unit lattice: vertices and edges of pieces, the extent's own bounds.
                x = lattice(rng) * 0.5;
                y = lattice(rng) * 0.5;
            } else if (pick == 3 && j % 50 == 0) {
                x = kNaN;
            }
            input.push_back(x);
            input.push_back(y);
        }
        // The points cover 3.5 by 3.5 units of a model about 40 by 40, so far fewer pieces can
        // take points than in ManySmallPieces, and the bound is 20 instead of 1000.
        ExpectRoutesAgree(model, input, 20);
    }
}

// Thousands of small pieces: with enough points the grid route takes them cell after cell.
TEST_F(TransformRoutesAgree, ManySmallPieces)
{
    std::mt19937 rng(7);
    PiecewiseXForm model = ManySmallPiecesModel(rng);
    // The first batch has fewer points than the model has pieces, the second many more.
    for (int n : {3000, 70000}) {
        SCOPED_TRACE(std::to_string(n) + " points");
        ExpectRoutesAgree(model, RandomPoints(rng, n), 1000);
    }
}

// A bundled triangulation's source side: its vertices and its triangles' vertex numbers.
struct Triangulation {
    std::vector<std::array<double, 2>> vertices;
    std::vector<std::array<int, 3>> triangles;
};

Triangulation ReadTriangulation(const std::string& name)
{
    Triangulation t;
    std::ifstream in(SourcePath("data/tin/" + name));
    EXPECT_TRUE(in.good()) << name;
    const nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
    EXPECT_FALSE(file.is_discarded()) << name;
    if (file.is_discarded()) {
        return t;
    }
    // Both files list source_x and source_y first.
    for (const auto& v : file["vertices"]) {
        t.vertices.push_back({v[0].get<double>(), v[1].get<double>()});
    }
    for (const auto& f : file["triangles"]) {
        t.triangles.push_back({f[0].get<int>(), f[1].get<int>(), f[2].get<int>()});
    }
    return t;
}

// Piece i + 1 is triangle i, each with a shift of its own; piece 0 has no region.
PiecewiseXForm TriangulationModel(const Triangulation& t)
{
    std::vector<PieceSpec> specs{{ShiftOf(0), {}, {}}};
    for (size_t i = 0; i < t.triangles.size(); ++i) {
        std::vector<double> outline;
        for (int k : t.triangles[i]) {
            outline.push_back(t.vertices[k][0]);
            outline.push_back(t.vertices[k][1]);
        }
        specs.push_back({ShiftOf(static_cast<int>(i) + 1), outline, outline});
    }
    return MakeModel(specs);
}

struct Area {
    double minX, maxX, minY, maxY;
    bool Holds(double x, double y) const { return minX <= x && x <= maxX && minY <= y && y <= maxY; }
};

// Points where locating is hard, within `area` (and a few beyond it): vertices, points on and
// near edges, centroids, insidePerTriangle points anywhere in each triangle, points on the lines that split the area
// into 2, 4, ... 256 parts (where grid cells meet), NaN, infinities, huge values, signed zeros and points outside (the
// last four kinds only with farPoints).
std::vector<double> HardPoints(const Triangulation& t, const Area& area, std::mt19937& rng, size_t limit,
                               int insidePerTriangle, bool farPoints)
{
    std::vector<double> points;
    auto add = [&](double x, double y) {
        points.push_back(x);
        points.push_back(y);
    };
    std::uniform_real_distribution<double> along(0.0, 1.0);
    for (const auto& f : t.triangles) {
        const auto& a = t.vertices[f[0]];
        const auto& b = t.vertices[f[1]];
        const auto& c = t.vertices[f[2]];
        if (!area.Holds(a[0], a[1]) || !area.Holds(b[0], b[1]) || !area.Holds(c[0], c[1])) {
            continue;
        }
        add(a[0], a[1]);
        add(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]));
        const double s = along(rng);
        add(b[0] + s * (c[0] - b[0]), b[1] + s * (c[1] - b[1]));
        add((a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0);
        add(c[0], along(rng) * (area.maxY - area.minY) + area.minY); // on a vertex's vertical line
        for (int k = 0; k < insidePerTriangle; ++k) {
            const double u = along(rng);
            const double v = along(rng) * (1.0 - u);
            add(a[0] + u * (b[0] - a[0]) + v * (c[0] - a[0]), a[1] + u * (b[1] - a[1]) + v * (c[1] - a[1]));
        }
        if (points.size() / 2 >= limit) {
            break;
        }
    }
    const double w = area.maxX - area.minX;
    const double h = area.maxY - area.minY;
    for (int parts = 2; parts <= 256; parts *= 2) {
        for (int k = 0; k <= parts; k += 1 + parts / 16) {
            add(area.minX + w * k / parts, area.minY + h * along(rng));
            add(area.minX + w * along(rng), area.minY + h * k / parts);
            add(area.minX + w * k / parts, area.minY + h * k / parts);
        }
    }
    const double specials[][2] = {{kNaN, area.minY},
                                  {area.minX, kNaN},
                                  {kNaN, kNaN},
                                  {kInf, area.minY},
                                  {-kInf, area.maxY},
                                  {area.minX, -kInf},
                                  {area.maxX, kInf},
                                  {1e300, -1e300},
                                  {-0.0, 0.0},
                                  {area.minX - w, area.minY},
                                  {area.maxX + w, area.maxY + h}};
    // Beyond the area only where asked: a point far out widens the extent the grid covers.
    for (size_t k = 0; k < (farPoints ? std::size(specials) : 3); ++k) {
        add(specials[k][0], specials[k][1]);
    }
    // Shuffled, so that neither route sees them in an order of its liking.
    std::vector<size_t> order(points.size() / 2);
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<double> shuffled;
    for (size_t k : order) {
        shuffled.push_back(points[2 * k]);
        shuffled.push_back(points[2 * k + 1]);
    }
    return shuffled;
}

Area AreaOf(const Triangulation& t)
{
    Area a{t.vertices[0][0], t.vertices[0][0], t.vertices[0][1], t.vertices[0][1]};
    for (const auto& v : t.vertices) {
        a.minX = std::min(a.minX, v[0]);
        a.maxX = std::max(a.maxX, v[0]);
        a.minY = std::min(a.minY, v[1]);
        a.maxY = std::max(a.maxY, v[1]);
    }
    return a;
}

// Part of an area around the first vertex of the middle triangle: `share` of its width and height.
Area PartOf(const Triangulation& t, const Area& a, double share)
{
    const auto& middle = t.vertices[t.triangles[t.triangles.size() / 2][0]];
    const double cx = middle[0];
    const double cy = middle[1];
    const double hw = 0.5 * share * (a.maxX - a.minX);
    const double hh = 0.5 * share * (a.maxY - a.minY);
    return {cx - hw, cx + hw, cy - hh, cy + hh};
}

// The bundled triangulations, with hard points over the whole of each and over a part of each
// (where the grid's cells are much smaller than the triangles, and most need no region test):
// the class and the grid route give the scan's images and transform calls, bit for bit.
TEST_F(TransformRoutesAgree, BundledTriangulations)
{
    struct Case {
        const char* file;
        size_t wholeLimit;
        double part;
        size_t partLimit;
    };
    const Case cases[] = {{"fi_nls_ykj_etrs35fin.json", 30000, 0.1, 40000},
                          {"no_kv_ETRS89NO_NGO48_TIN.json", 8000, 0.02, 40000}};
    std::mt19937 rng(23);
    for (const Case& c : cases) {
        const Triangulation t = ReadTriangulation(c.file);
        ASSERT_FALSE(t.triangles.empty()) << c.file;
        PiecewiseXForm model = TriangulationModel(t);
        ASSERT_EQ(model.PieceCount(), static_cast<int32_t>(t.triangles.size()) + 1);
        const Area whole = AreaOf(t);
        for (const bool part : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (part ? ", part" : ", whole"));
            const std::vector<double> input = HardPoints(t, part ? PartOf(t, whole, c.part) : whole, rng,
                                                         part ? c.partLimit : c.wholeLimit, part ? 400 : 2, !part);
            const Outcome scan = RunOn(Way::Scan, model, input, false);
            const Outcome grid = RunOn(Way::Grid, model, input, false);
            const Outcome member = RunOn(Way::Member, model, input, true);
            EXPECT_TRUE(scan.messages.empty());
            EXPECT_TRUE(grid.messages.empty());
            EXPECT_TRUE(SameBits(scan.result, grid.result)) << "the images differ";
            EXPECT_TRUE(SameBits(scan.result, member.result)) << "the class's images differ";
            EXPECT_TRUE(SameTransforms(scan, grid)) << "the transform calls differ";
            EXPECT_TRUE(SameTransforms(scan, member)) << "the class's transform calls differ";
            EXPECT_EQ(scan.calls, grid.calls);
            EXPECT_TRUE(NoMoreRegionTests(scan, grid));
            EXPECT_GT(scan.transforms.size(), 20u) << "the triangles should take points";
            if (part) {
                EXPECT_LT(RegionTestCount(grid), RegionTestCount(scan))
                    << "cells inside one triangle should need no region test";
            }
        }
    }
}

// Triangles on a fine lattice, points on their vertices, edges and the lines between cells: a
// batch large enough for cells much smaller than the triangles, so that most cells lie inside
// one, many beside several. Overlapping copies make a cell's first listed piece not its taker.
TEST_F(TransformRoutesAgree, CellsInsideOneTriangle)
{
    std::vector<PieceSpec> specs{{ShiftOf(0), {}, {}}};
    for (int k = 0; k < 8; ++k) {
        for (int l = 0; l < 8; ++l) {
            const double x = 5.0 * k;
            const double y = 5.0 * l;
            const std::vector<double> lower{x, y, x + 5, y, x, y + 5};
            const std::vector<double> upper{x + 5, y, x + 5, y + 5, x, y + 5};
            specs.push_back({ShiftOf(static_cast<int>(specs.size())), lower, lower});
            specs.push_back({ShiftOf(static_cast<int>(specs.size())), upper, upper});
        }
    }
    // A second layer over part of the first, shifted by half a triangle.
    for (int k = 0; k < 4; ++k) {
        const double x = 2.5 + 5.0 * k;
        const std::vector<double> big{x, 2.5, x + 5, 2.5, x, 7.5};
        specs.push_back({ShiftOf(static_cast<int>(specs.size())), big, big});
    }
    PiecewiseXForm model = MakeModel(specs);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> lattice(-4, 164);
    std::uniform_real_distribution<double> anywhere(-1.0, 41.0);
    for (int n : {2000, 80000}) {
        SCOPED_TRACE(std::to_string(n) + " points");
        std::vector<double> input;
        for (int j = 0; j < n; ++j) {
            const bool onLattice = j % 2 == 0;
            input.push_back(onLattice ? lattice(rng) * 0.25 : anywhere(rng));
            input.push_back(j % 3 == 0 ? lattice(rng) * 0.25 : anywhere(rng));
        }
        ExpectRoutesAgree(model, input, 100);
        if (n > 2000) {
            const Outcome scan = RunOn(Way::Scan, model, input, false);
            const Outcome grid = RunOn(Way::Grid, model, input, false);
            EXPECT_LT(RegionTestCount(grid), RegionTestCount(scan) / 2) << "too few cells found inside one triangle";
        }
    }
}

// The class's window call with the outcome's logs; `result` is the window's buffer.
Outcome RunWindow(PiecewiseXForm& model, const piecewise::PixelRows& rows)
{
    Outcome outcome;
    model.SetupAppendedAffine(rows.affine);
    Jgda_Window window{rows.columns, rows.rows, static_cast<int32_t>(rows.firstColumn),
                       static_cast<int32_t>(rows.firstRow)};
    std::vector<double> buffer(2 * static_cast<size_t>(rows.columns) * rows.rows, 0.25);
    OwnedReport err;
    {
        TransformWatch watch;
        CallLog log;
        model.TransformWindow(&window, buffer.data(), err.Location());
        log.Stop();
        for (const SeenTransform& seen : watch.Calls()) {
            std::vector<double> flat;
            for (const auto& p : seen.points) {
                flat.push_back(p[0]);
                flat.push_back(p[1]);
            }
            outcome.transforms.emplace_back(PieceOfXForm(model, seen.xform), std::move(flat));
        }
        for (const Jtst_Call& call : log.Calls()) {
            if (call.op == JTST_jmos_PointInsidePoly) {
                ++outcome.regionTests[call.object];
            }
        }
    }
    outcome.result = buffer;
    outcome.messages = ChainMessages(err.Get());
    return outcome;
}

// A window's pixels as the class's window call makes them, in row order.
std::vector<double> WindowPixels(const piecewise::PixelRows& rows)
{
    const double* a = rows.affine;
    std::vector<double> points;
    for (int64_t r = 0; r < rows.rows; ++r) {
        const double row = static_cast<double>(rows.firstRow + r);
        for (int64_t c = 0; c < rows.columns; ++c) {
            const double col = static_cast<double>(rows.firstColumn + c);
            points.push_back((col * a[0] + a[2]) + row * a[1]);
            points.push_back((col * a[3] + a[5]) + row * a[4]);
        }
    }
    return points;
}

// The span route against the scan on one window: the same images, transform calls and other
// host calls, never a region test the scan does not make, and the same state after a failure of
// each matrix and transform. Gives the two outcomes.
std::pair<Outcome, Outcome> ExpectSpansAgree(const PiecewiseXForm& model, const piecewise::PixelRows& rows,
                                             bool failures = true)
{
    const std::vector<double> input = WindowPixels(rows);
    Outcome scan = RunOn(Way::Scan, model, input, true);
    Outcome spans = RunOn(Way::Scan, model, input, true, JTST_OP_NONE, 0, &rows);
    EXPECT_TRUE(scan.messages.empty());
    EXPECT_TRUE(spans.messages.empty());
    EXPECT_TRUE(SameBits(scan.result, spans.result)) << "the images differ";
    EXPECT_TRUE(SameTransforms(scan, spans)) << "the transform calls differ";
    EXPECT_EQ(scan.calls, spans.calls);
    EXPECT_TRUE(NoMoreRegionTests(scan, spans)) << "the spans tested a region the scan did not";
    if (failures) {
        for (const Jtst_Operation op : {JTST_jgda_BaseDataCreate, JTST_jxfr_Transform}) {
            for (size_t nth = 1; nth <= scan.transforms.size(); ++nth) {
                SCOPED_TRACE(std::string("failing ") + jtst_OperationName(op) + " #" + std::to_string(nth));
                const auto k = static_cast<int32_t>(nth);
                const Outcome scanFailed = RunOn(Way::Scan, model, input, true, op, k);
                const Outcome spansFailed = RunOn(Way::Scan, model, input, true, op, k, &rows);
                EXPECT_FALSE(scanFailed.messages.empty());
                EXPECT_EQ(scanFailed.messages, spansFailed.messages);
                EXPECT_TRUE(SameBits(scanFailed.result, spansFailed.result)) << "the states after the failure differ";
                EXPECT_TRUE(SameTransforms(scanFailed, spansFailed));
            }
        }
    }
    return {std::move(scan), std::move(spans)};
}

// Triangles with horizontal, vertical and sloped edges on a lattice that pixels hit, a layer
// overlapping them, slivers, a collinear triangle and a concave outline, under windows at
// offsets, partly outside the model, one column or one row wide, and under sheared and
// rotated affines whose rows cross the edges at every angle.
TEST_F(TransformRoutesAgree, WindowSpansOnLatticeTriangles)
{
    std::vector<PieceSpec> specs{{ShiftOf(0), {}, {}}};
    auto add = [&specs](const std::vector<double>& outline) {
        specs.push_back({ShiftOf(static_cast<int>(specs.size())), outline, outline});
    };
    for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < 4; ++l) {
            const double x = 5.0 * k;
            const double y = 5.0 * l;
            add({x, y, x + 5, y, x, y + 5});
            add({x + 5, y, x + 5, y + 5, x, y + 5});
        }
    }
    add({2.5, 2.5, 7.5, 2.5, 2.5, 7.5});      // under the lattice's lower-numbered triangles
    add({0, 21, 20, 21.001, 0, 21.002});      // a sliver
    add({0, 22, 20, 22, 10, 22});             // collinear: no area
    add({21, 0, 21.0001, 20, 21, 20});        // a near-vertical sliver
    add({22, 0, 30, 0, 30, 8, 26, 4, 22, 8}); // concave
    PiecewiseXForm model = MakeModel(specs);

    struct Case {
        const char* name;
        int64_t firstColumn, firstRow;
        int32_t columns, rows;
        std::array<double, 6> affine;
    };
    const Case cases[] = {
        {"quarter steps over everything", 0, 0, 130, 100, {0.25, 0, -1, 0, 0.25, -1}},
        {"offset, partly outside", -20, 37, 90, 60, {0.25, 0, 0, 0, 0.25, 0}},
        {"rows bottom up", 3, -90, 70, 90, {0.25, 0, 0, 0, -0.25, 0}},
        {"columns right to left", -100, 0, 100, 40, {-0.25, 0, 0, 0, 0.25, 0}},
        {"one column", 40, 0, 1, 120, {0.25, 0, 0, 0, 0.25, 0}},
        {"one row", 0, 40, 120, 1, {0.25, 0, 0, 0, 0.25, 0}},
        {"sheared", 0, 0, 110, 80, {0.25, 0.125, -3, 0, 0.25, 0}},
        {"rotated", -10, -10, 100, 100, {0.2, -0.1, 5, 0.1, 0.2, 2}},
        {"fine steps near the sliver", 0, 0, 64, 64, {0.3125, 0, 0, 0, 0.0000625, 20.999}},
        {"far off in x", 0, 0, 50, 50, {0.25, 0, 1e6, 0, 0.25, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const piecewise::PixelRows rows{c.firstColumn, c.firstRow, c.columns, c.rows, c.affine.data()};
        const auto [scan, spans] = ExpectSpansAgree(model, rows, c.columns * c.rows <= 4000);
        if (std::string(c.name) == "quarter steps over everything") {
            EXPECT_GT(scan.transforms.size(), 30u) << "the pieces should take points";
            EXPECT_LT(RegionTestCount(spans), RegionTestCount(scan) / 3) << "too few pixels taken without a test";
            // The class's window call takes this route, with the point path's images.
            const Outcome member = RunWindow(model, rows);
            EXPECT_TRUE(member.messages.empty());
            EXPECT_TRUE(SameBits(scan.result, member.result)) << "the class's images differ";
            EXPECT_TRUE(SameTransforms(scan, member)) << "the class's transform calls differ";
            EXPECT_EQ(member.regionTests, spans.regionTests);
        }
    }
}

// Affines that give pixels that are not finite: rows of them go to the tests as points would.
TEST_F(TransformRoutesAgree, WindowSpansWithPointsThatAreNotFinite)
{
    const double kBig = 1e308;
    const std::vector<double> triangle{0, 0, 10, 0, 0, 10};
    const PiecewiseXForm model = MakeModel({{ShiftOf(0), {}, {}},
                                            {ShiftOf(1), triangle, triangle},
                                            {ShiftOf(2), Rectangle(0, 0, 10, 10), Rectangle(0, 0, 10, 10)}});
    const std::array<double, 6> affines[] = {
        {0.5, 0, 0, 0, 0.5, kNaN}, {0.5, kInf, 0, 0, 0.5, 0}, {kBig, 0, 0, 0, 0.5, 0}, {0.5, 0, 0, 0, kBig, 1}};
    for (const auto& a : affines) {
        SCOPED_TRACE(std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[4]) + " " +
                     std::to_string(a[5]));
        const piecewise::PixelRows rows{-2, -2, 30, 30, a.data()};
        ExpectSpansAgree(model, rows);
    }
}

// Random models (concave and collinear outlines, pieces without a region) under random windows.
TEST_F(TransformRoutesAgree, WindowSpansOnRandomModels)
{
    std::mt19937 rng(424242);
    std::uniform_int_distribution<int> offset(-30, 30);
    std::uniform_int_distribution<int> extent(1, 70);
    const double steps[] = {0.25, 0.5, 1.0, 0.3, -0.5};
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const PiecewiseXForm model = MakeModel(RandomModel(rng, 2 + trial % 12));
        const double step = steps[trial % 5];
        const std::array<double, 6> affine{step, trial % 3 == 0 ? 0.25 : 0.0, 0.0, trial % 4 == 0 ? -0.125 : 0.0, step,
                                           0.0};
        const piecewise::PixelRows rows{offset(rng), offset(rng), extent(rng), extent(rng), affine.data()};
        ExpectSpansAgree(model, rows, trial % 4 == 0);
    }
}

// Small windows over both bundled triangulations, one starting on a vertex, with steps that
// cross many triangles and steps finer than one.
TEST_F(TransformRoutesAgree, WindowSpansOnBundledTriangulations)
{
    for (const char* file : {"fi_nls_ykj_etrs35fin.json", "no_kv_ETRS89NO_NGO48_TIN.json"}) {
        const Triangulation t = ReadTriangulation(file);
        ASSERT_FALSE(t.triangles.empty()) << file;
        const PiecewiseXForm model = TriangulationModel(t);
        const auto& middle = t.vertices[t.triangles[t.triangles.size() / 2][0]];
        const Area whole = AreaOf(t);
        const double span = std::max(whole.maxX - whole.minX, whole.maxY - whole.minY);
        for (const double share : {0.05, 0.001}) {
            SCOPED_TRACE(std::string(file) + ", share " + std::to_string(share));
            const double step = share * span / 64;
            const std::array<double, 6> affine{step, 0, middle[0], 0, -step, middle[1]};
            const piecewise::PixelRows rows{0, 0, 64, 48, affine.data()};
            const auto [scan, spans] = ExpectSpansAgree(model, rows, false);
            EXPECT_GT(scan.transforms.size(), 1u) << "the triangles should take points";
            const std::array<double, 6> rotated{step, step / 3, middle[0], step / 2, -step, middle[1]};
            const piecewise::PixelRows turned{-32, -24, 64, 48, rotated.data()};
            ExpectSpansAgree(model, turned, false);
        }
    }
}

} // namespace
} // namespace pwtest
