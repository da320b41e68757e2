// The segment splitter: a vertex at every piece-boundary crossing, the same crossings for a
// segment taken either way, coverages kept whole, bending pieces halved within the tolerance,
// and no image outside a model that gives none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/SegmentSplit.h"

namespace {

using piecewise::kit::DefaultKind;
using piecewise::kit::Fit;
using piecewise::kit::FitOptions;
using piecewise::kit::Model;
using piecewise::kit::OutsideKind;
using piecewise::kit::Point;
using piecewise::kit::PointPair;
using piecewise::kit::SegmentSplitOptions;
using piecewise::kit::SegmentSplitter;

// A jittered 11 x 11 grid over 0..100 onto a smoothly bent map: every triangle has its own affine.
std::vector<PointPair> BentGrid()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    std::vector<PointPair> points;
    for (int row = 0; row <= 10; ++row) {
        for (int column = 0; column <= 10; ++column) {
            double x = column * 10.0 + (column % 10 != 0 ? jitter(random) : 0.0);
            double y = row * 10.0 + (row % 10 != 0 ? jitter(random) : 0.0);
            points.push_back({{x, y}, {1000 + 2 * x + 0.01 * y * y, 5000 + 2 * y + 0.004 * x * x}});
        }
    }
    return points;
}

Model BentModel(OutsideKind outside, DefaultKind kind = DefaultKind::Affine)
{
    FitOptions options;
    options.outside = outside;
    if (outside != OutsideKind::None) {
        options.kind = kind;
    }
    const std::vector<PointPair> points = BentGrid();
    return Fit(points, options).model;
}

Point Mapped(const Model& model, Point p, bool inverse = false)
{
    double xy[2] = {p.x, p.y};
    if (inverse) {
        model.MapInverse(xy);
    } else {
        model.Map(xy);
    }
    return {xy[0], xy[1]};
}

double DistanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double DistanceToPolyline(Point p, const std::vector<Point>& line)
{
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        best = std::min(best, DistanceToSegment(p, line[i], line[i + 1]));
    }
    return best;
}

double TwiceArea(const std::vector<Point>& ring)
{
    double sum = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

TEST(SegmentSplit, LineAcrossManyTrianglesHasAVertexAtEveryCrossing)
{
    const Model model = BentModel(OutsideKind::None);
    SegmentSplitter splitter(model, {});
    const Point a{1.3, 2.7}, b{97.1, 88.9};
    const std::vector<Point> crossings = splitter.Crossings(a, b);
    ASSERT_GT(crossings.size(), 20U);

    std::vector<Point> image;
    ASSERT_TRUE(splitter.MapPath(std::vector<Point>{a, b}, false, image));
    ASSERT_EQ(image.size(), crossings.size() + 2);
    // Between two neighbouring vertices the segment lies in one piece: its middle maps onto the
    // middle of their images. A crossing left out joins two affines, and the middle falls off.
    std::vector<Point> along{a};
    along.insert(along.end(), crossings.begin(), crossings.end());
    along.push_back(b);
    for (size_t i = 0; i + 1 < along.size(); ++i) {
        const Point middle = Mapped(model, {0.5 * (along[i].x + along[i + 1].x), 0.5 * (along[i].y + along[i + 1].y)});
        EXPECT_NEAR(middle.x, 0.5 * (image[i].x + image[i + 1].x), 1e-8) << i;
        EXPECT_NEAR(middle.y, 0.5 * (image[i].y + image[i + 1].y), 1e-8) << i;
    }
    // Every output vertex maps back onto the input segment.
    for (const Point& p : image) {
        EXPECT_LT(DistanceToSegment(Mapped(model, p, true), a, b), 1e-9);
    }
    // Without splitting, only the ends, and the middle of the line falls off the true image.
    SegmentSplitOptions plain;
    plain.split = false;
    std::vector<Point> ends;
    ASSERT_TRUE(SegmentSplitter(model, plain).MapPath(std::vector<Point>{a, b}, false, ends));
    ASSERT_EQ(ends.size(), 2U);
    const Point truth = Mapped(model, {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)});
    EXPECT_GT(DistanceToSegment(truth, ends[0], ends[1]), 0.1);
    EXPECT_LT(DistanceToPolyline(truth, image), 1e-9);
}

TEST(SegmentSplit, InverseSplitsOnTheDestinationPieces)
{
    const Model model = BentModel(OutsideKind::None);
    SegmentSplitOptions options;
    options.inverse = true;
    SegmentSplitter splitter(model, options);
    const Point a = Mapped(model, {3, 4}), b = Mapped(model, {95, 60});
    std::vector<Point> image;
    ASSERT_TRUE(splitter.MapPath(std::vector<Point>{a, b}, false, image));
    EXPECT_GT(image.size(), 10U);
    for (const Point& p : image) {
        EXPECT_LT(DistanceToSegment(Mapped(model, p), a, b), 1e-9);
    }
}

TEST(SegmentSplit, EitherDirectionGivesTheSameCrossingsBitForBit)
{
    const Model model = BentModel(OutsideKind::Default);
    SegmentSplitter splitter(model, {});
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-20.0, 120.0);
    for (int i = 0; i < 200; ++i) {
        const Point a{coordinate(random), coordinate(random)}, b{coordinate(random), coordinate(random)};
        std::vector<Point> forward = splitter.Crossings(a, b);
        std::vector<Point> backward = splitter.Crossings(b, a);
        ASSERT_EQ(forward.size(), backward.size());
        for (size_t k = 0; k < forward.size(); ++k) {
            const Point& f = forward[k];
            const Point& r = backward[backward.size() - 1 - k];
            ASSERT_TRUE(f.x == r.x && f.y == r.y) << i << " " << k;
        }
    }
}

// A grid of parcels whose corners fall anywhere on the triangles: the images tile the image of
// the whole, with no gap and no overlap.
TEST(SegmentSplit, ParcelCoverageStaysACoverage)
{
    const Model model = BentModel(OutsideKind::None);
    SegmentSplitter splitter(model, {});
    const int n = 7;
    auto corner = [&](int i, int j) { return Point{3 + i * 93.0 / n, 5 + j * 91.0 / n}; };
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            std::vector<Point> ring{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
            std::vector<Point> image;
            ASSERT_TRUE(splitter.MapPath(ring, true, image));
            sum += TwiceArea(image);
        }
    }
    std::vector<Point> outline;
    for (int i = 0; i < n; ++i) {
        outline.push_back(corner(i, 0));
    }
    for (int j = 0; j < n; ++j) {
        outline.push_back(corner(n, j));
    }
    for (int i = n; i > 0; --i) {
        outline.push_back(corner(i, n));
    }
    for (int j = n; j > 0; --j) {
        outline.push_back(corner(0, j));
    }
    std::vector<Point> whole;
    ASSERT_TRUE(splitter.MapPath(outline, true, whole));
    EXPECT_NEAR(sum / TwiceArea(whole), 1.0, 1e-12);
}

// Piece 0 a poly2 beyond the triangles: a segment out there is halved until the polyline lies
// within the tolerance of the true image, and affine parts are left whole.
TEST(SegmentSplit, BendingPieceIsHalvedWithinTheTolerance)
{
    const Model model = BentModel(OutsideKind::Default, DefaultKind::Poly2);
    const struct {
        double tolerance;
    } cases[] = {{1e-2}, {1e-4}};
    for (const auto& c : cases) {
        SegmentSplitOptions options;
        options.tolerance = c.tolerance;
        SegmentSplitter splitter(model, options);
        ASSERT_TRUE(splitter.Bends());
        const Point a{-400, -300}, b{500, -200};
        std::vector<Point> image;
        ASSERT_TRUE(splitter.MapPath(std::vector<Point>{a, b}, false, image));
        EXPECT_GT(image.size(), 4U) << c.tolerance;
        double worst = 0;
        for (int k = 0; k <= 1000; ++k) {
            const double t = k / 1000.0;
            worst = std::max(worst,
                             DistanceToPolyline(Mapped(model, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}), image));
        }
        EXPECT_LT(worst, 1.5 * c.tolerance);
    }
    // Inside the triangles the parts between crossings stay whole.
    SegmentSplitter splitter(model, {});
    std::vector<Point> image;
    const Point a{12, 13}, b{83, 71};
    ASSERT_TRUE(splitter.MapPath(std::vector<Point>{a, b}, false, image));
    EXPECT_EQ(image.size(), splitter.Crossings(a, b).size() + 2);
}

TEST(SegmentSplit, PathOutsideAModelWithoutValueHasNoImage)
{
    const Model model = BentModel(OutsideKind::None);
    SegmentSplitter splitter(model, {});
    std::vector<Point> image;
    EXPECT_TRUE(splitter.MapPath(std::vector<Point>{{10, 10}, {20, 30}, {40, 40}}, false, image));
    EXPECT_FALSE(splitter.MapPath(std::vector<Point>{{10, 10}, {200, 30}}, false, image));
    EXPECT_FALSE(splitter.MapPath(std::vector<Point>{{-5, -5}}, false, image));
    EXPECT_TRUE(splitter.MapPath(std::vector<Point>{}, true, image));
    EXPECT_TRUE(image.empty());
}

TEST(SegmentSplit, ToleranceMustBeAPositiveDistance)
{
    const Model model = BentModel(OutsideKind::None);
    for (double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SegmentSplitOptions options;
        options.tolerance = bad;
        EXPECT_NE(kittest::ErrorOf([&] { SegmentSplitter splitter(model, options); }).find("--tolerance"),
                  std::string::npos);
    }
}

// Two triangles with a bay between them, nothing outside: a segment from one to the other has
// its ends and its crossings on the pieces, and its middle part no image.
TEST(SegmentSplit, PartThroughABayOfTheHullHasNoImage)
{
    piecewise::kit::TriangulationOptions options;
    options.outside = OutsideKind::None;
    const Model model = piecewise::kit::ImportTriangulationText(
        R"({"file_type": "triangulation_file", "format_version": "1.0",
        "vertices_columns": ["source_x", "source_y", "target_x", "target_y"],
        "triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"],
        "vertices": [[0, 0, 100, 0], [10, 0, 110, 0], [0, 10, 100, 10], [20, 0, 120, 0], [30, 0, 130, 0],
                     [30, 10, 130, 10], [15, -5, 115, -5]],
        "triangles": [[0, 1, 2], [3, 4, 5], [1, 6, 3]]})",
        "bay", options);
    for (bool split : {true, false}) {
        SegmentSplitOptions choice;
        choice.split = split;
        SegmentSplitter splitter(model, choice);
        EXPECT_FALSE(splitter.Bends()); // a piece 0 without value bends nothing
        std::vector<Point> image;
        EXPECT_TRUE(splitter.MapPath(std::vector<Point>{{5, 1}, {6, 2}}, false, image));
        // Unsplit, the vertices alone are looked at, as a vertex transformer does.
        EXPECT_EQ(splitter.MapPath(std::vector<Point>{{5, 1}, {25, 1}}, false, image), !split);
        EXPECT_TRUE(splitter.MapPath(std::vector<Point>{{11, -1}, {19, -1}}, false, image));
    }
}

} // namespace
