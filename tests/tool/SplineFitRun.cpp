// fit --method tps: the thin-plate spline against an independent solution of the same system,
// the refinement's tolerance on a strongly curved case, round trips, and the option errors.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fit/SplineRefinement.h"
#include "fit/ThinPlateSpline.h"
#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using piecewise::kit::PointPair;
using tooltest::RunTool;
using tooltest::TempFolder;

// Point pairs with a known smooth distortion exercise the spline at three levels: the solver, the
// refinement that turns the spline into triangles, and the tool run as a command. SwirlPairs draws
// the pairs from a seed, PairLines writes them as the tool's input text, and IndependentSpline
// solves the same equations by another route to supply expected values. The command tests write
// control points to a folder, fit a model file there, send points through transform and read the
// printed images back as numbers. Errors are plain distances in target units, or in source units
// after an inverse.
double Distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A swirl: points turn about (50, 50) by up to 1.2 radians, most near the centre.
Point Swirl(Point p)
{
    // The angle depends on the distance from the centre alone, which is why areas are kept. At
    // (80, 50) the squared distance is 900, so the angle is 1.2 / e, about 0.44 radians, and the
    // image is about (1077.1, 2062.8).
    double dx = p.x - 50, dy = p.y - 50;
    double angle = 1.2 * std::exp(-(dx * dx + dy * dy) / 900.0);
    return {1000 + 50 + std::cos(angle) * dx - std::sin(angle) * dy,
            2000 + 50 + std::sin(angle) * dx + std::cos(angle) * dy};
}

// A fixed seed repeats the same pairs from run to run. The standard leaves the distribution's
// arithmetic to the library, so another standard library may draw other pairs; the bounds in the
// tests must not lean on particular points.
std::vector<PointPair> SwirlPairs(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<PointPair> pairs;
    for (int k = 0; k < count; ++k) {
        // Braces evaluate from left to right, so x takes the first draw and y the second.
        Point p{u(random), u(random)};
        pairs.push_back({p, Swirl(p)});
    }
    return pairs;
}

std::string PairLines(const std::vector<PointPair>& pairs)
{
    std::ostringstream out;
    // Seventeen significant digits bring a double back unchanged, so the tool fits the very pairs
    // the tests compare against.
    out.precision(17);
    for (const PointPair& p : pairs) {
        out << p.source.x << " " << p.source.y << " " << p.target.x << " " << p.target.y << "\n";
    }
    return out.str();
}

// The same spline solved another way: in the points' own units, by Gaussian elimination with
// partial pivoting in long double.
struct IndependentSpline {
    std::vector<PointPair> pairs;
    std::vector<long double> wx, wy;
    // Affine coefficients in the order constant, x, y; the tool's own order is x, y, constant,
    // hence the reordering where the two are compared.
    long double ax[3] = {}, ay[3] = {};

    // Equal to r * r * log(r), because log(r2) is twice log(r); for r2 = 4 both give about 2.77.
    // At zero the product would be 0 times minus infinity, a NaN, so the limit 0 is returned.
    static long double U(long double r2) { return r2 > 0 ? 0.5L * r2 * std::log(r2) : 0.0L; }

    // One row per control point says that the spline passes through it, and three more fix the
    // affine part. The two extra columns hold the x and y targets, so one elimination solves for
    // both; 40 pairs make 43 rows of 45 columns.
    explicit IndependentSpline(const std::vector<PointPair>& given)
        : pairs(given)
    {
        size_t n = pairs.size(), m = n + 3;
        std::vector<std::vector<long double>> a(m, std::vector<long double>(m + 2, 0.0L));
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                long double dx = pairs[i].source.x - pairs[j].source.x, dy = pairs[i].source.y - pairs[j].source.y;
                a[i][j] = U(dx * dx + dy * dy);
            }
            long double row[3] = {1.0L, pairs[i].source.x, pairs[i].source.y};
            for (int k = 0; k < 3; ++k) {
                // The mirrored entries in the last three rows require the weights to sum to zero,
                // also when multiplied by source x or y. The right-hand sides of those rows stay 0
                // from the initial fill.
                a[i][n + k] = a[n + k][i] = row[k];
            }
            a[i][m] = pairs[i].target.x;
            a[i][m + 1] = pairs[i].target.y;
        }
        for (size_t c = 0; c < m; ++c) {
            // Row exchanges are essential here: the diagonal starts as all zeros, from U(0) and
            // the empty affine block, so dividing by the first diagonal entry would fail at once.
            size_t pivot = c;
            for (size_t r = c + 1; r < m; ++r) {
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                    pivot = r;
                }
            }
            std::swap(a[c], a[pivot]);
            // Clears the column above the pivot as well as below, so that no back substitution is
            // needed afterwards.
            for (size_t r = 0; r < m; ++r) {
                if (r != c) {
                    long double f = a[r][c] / a[c][c];
                    // Starts at column c because the pivot row already holds zeros to its left.
                    for (size_t k = c; k < m + 2; ++k) {
                        a[r][k] -= f * a[c][k];
                    }
                }
            }
        }
        for (size_t i = 0; i < n; ++i) {
            // Exchanging rows does not reorder the unknowns: row i now holds unknown i alone, and
            // one division gives its value.
            wx.push_back(a[i][m] / a[i][i]);
            wy.push_back(a[i][m + 1] / a[i][i]);
        }
        for (int k = 0; k < 3; ++k) {
            ax[k] = a[n + k][m] / a[n + k][n + k];
            ay[k] = a[n + k][m + 1] / a[n + k][n + k];
        }
    }
    // The affine part plus one weighted U term per control point, summed in long double and
    // rounded to double only at the end.
    Point Evaluate(Point p) const
    {
        long double x = ax[0] + ax[1] * p.x + ax[2] * p.y, y = ay[0] + ay[1] * p.x + ay[2] * p.y;
        for (size_t i = 0; i < pairs.size(); ++i) {
            long double dx = p.x - pairs[i].source.x, dy = p.y - pairs[i].source.y;
            long double u = U(dx * dx + dy * dy);
            x += wx[i] * u;
            y += wy[i] * u;
        }
        return {static_cast<double>(x), static_cast<double>(y)};
    }
};

TEST(ThinPlateSpline, ReproducesControlPointsAndAgreesWithAnIndependentSolution)
{
    // Forty points give a system large enough to show rounding, yet small enough for the cubic
    // cost of the independent elimination.
    std::vector<PointPair> pairs = SwirlPairs(40, 3);
    std::optional<piecewise::kit::ThinPlateSpline> spline = piecewise::kit::ThinPlateSpline::Fit(pairs);
    ASSERT_TRUE(spline);
    IndependentSpline independent(pairs);
    for (size_t k = 0; k < pairs.size(); ++k) {
        EXPECT_LT(Distance(spline->Evaluate(pairs[k].source), pairs[k].target), 1e-9) << "control point " << k;
    }
    std::mt19937 random(11);
    // The range reaches 20 beyond the square that holds the control points, so extrapolation is
    // compared too.
    std::uniform_real_distribution<double> u(-20, 120);
    std::vector<Point> at, many;
    for (int k = 0; k < 300; ++k) {
        at.push_back({u(random), u(random)});
    }
    spline->EvaluateMany(at, many);
    for (size_t k = 0; k < at.size(); ++k) {
        Point want = independent.Evaluate(at[k]);
        EXPECT_LT(Distance(spline->Evaluate(at[k]), want), 1e-8) << "point " << k;
        // Compared for equality, without a tolerance: the batch call must give the same doubles as
        // the single one.
        EXPECT_EQ(many[k].x, spline->Evaluate(at[k]).x);
        EXPECT_EQ(many[k].y, spline->Evaluate(at[k]).y);
    }
    // The affine part in the caller's units is the independent solution's.
    std::array<double, 6> affine = spline->AffinePart();
    // The order that AffinePart uses: x, y and constant for the x image, then the same for y.
    const long double want[6] = {independent.ax[1], independent.ax[2], independent.ax[0],
                                 independent.ay[1], independent.ay[2], independent.ay[0]};
    for (int k = 0; k < 6; ++k) {
        // The bound is relative for large coefficients and absolute for small ones: 1e-6 at 1000,
        // but 1e-9 at 0.5.
        EXPECT_NEAR(affine[k], static_cast<double>(want[k]), 1e-9 * std::max(1.0L, std::fabs(want[k]))) << k;
    }
}

TEST(ThinPlateSpline, RefusesPointsThatDetermineNoSpline)
{
    // In turn: two points, too few for an affine part; four sources on the line y = x; and a
    // source given twice with different targets, which no function can satisfy.
    const std::vector<std::vector<PointPair>> cases = {
        {{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}}},
        {{{0, 0}, {1, 1}}, {{1, 1}, {2, 2}}, {{2, 2}, {3, 3}}, {{3, 3}, {1, 0}}},
        {{{0, 0}, {1, 1}}, {{5, 0}, {6, 1}}, {{0, 5}, {1, 6}}, {{0, 0}, {2, 2}}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_FALSE(piecewise::kit::ThinPlateSpline::Fit(cases[k])) << "case " << k;
    }
}

TEST(SplineRefinement, EveryControlPointIsAVertexAndEveryTriangleMeetsTheTolerance)
{
    std::vector<PointPair> pairs = SwirlPairs(30, 5);
    std::optional<piecewise::kit::ThinPlateSpline> spline = piecewise::kit::ThinPlateSpline::Fit(pairs);
    ASSERT_TRUE(spline);
    const double tolerance = 0.05;
    piecewise::kit::RefinedMesh mesh = piecewise::kit::RefineSpline(*spline, pairs, {-5, -5, 105, 105}, tolerance);
    // The rectangle's corners lie outside the square of the control points, so covering it takes
    // at least four further vertices.
    ASSERT_GE(mesh.vertices.size(), pairs.size() + 4);
    std::vector<bool> used(mesh.vertices.size(), false);
    for (const piecewise::kit::Triangle& t : mesh.triangles) {
        for (int32_t v : t) {
            used[v] = true;
        }
    }
    // Vertex k must be control point k, in the order given, and must belong to some triangle; a
    // vertex that is merely listed would not shape the map.
    for (size_t k = 0; k < pairs.size(); ++k) {
        EXPECT_EQ(mesh.vertices[k].source.x, pairs[k].source.x);
        EXPECT_EQ(mesh.vertices[k].target.y, pairs[k].target.y);
        EXPECT_TRUE(used[k]) << "control point " << k;
    }
    EXPECT_GT(mesh.triangles.size(), 200u) << "a swirl is not flat";
    // A swirl keeps areas, so no triangle may turn over: none is a sliver left along the hull.
    for (const piecewise::kit::Triangle& t : mesh.triangles) {
        const PointPair &p = mesh.vertices[t[0]], &q = mesh.vertices[t[1]], &r = mesh.vertices[t[2]];
        // The product is positive only when both triangles turn the same way and neither has zero
        // area.
        EXPECT_GT(piecewise::kit::TwiceSignedArea(p.source, q.source, r.source) *
                      piecewise::kit::TwiceSignedArea(p.target, q.target, r.target),
                  0.0);
    }
    EXPECT_LE(mesh.achieved, tolerance);
    // Densely inside every triangle, off the refinement's own sample grid.
    double worst = 0;
    for (const piecewise::kit::Triangle& t : mesh.triangles) {
        // The weights a, b and c = 1 - a - b place a sample inside the triangle. Of the twelve
        // combinations, 0.61 with 0.44 exceeds 1 and is skipped, which leaves eleven samples per
        // triangle.
        for (double a : {0.05, 0.13, 0.37, 0.61}) {
            for (double b : {0.07, 0.29, 0.44}) {
                if (a + b >= 1) {
                    continue;
                }
                double c = 1 - a - b;
                const PointPair &p = mesh.vertices[t[0]], &q = mesh.vertices[t[1]], &r = mesh.vertices[t[2]];
                Point s{a * p.source.x + b * q.source.x + c * r.source.x,
                        a * p.source.y + b * q.source.y + c * r.source.y};
                // The same weights applied to the target corners give what the triangle's affine
                // map yields at s, so the distance to the spline there is the error of the mesh.
                Point linear{a * p.target.x + b * q.target.x + c * r.target.x,
                             a * p.target.y + b * q.target.y + c * r.target.y};
                worst = std::max(worst, Distance(linear, spline->Evaluate(s)));
            }
        }
    }
    EXPECT_LE(worst, tolerance);
}

TEST(SplineRefinement, AToleranceThatNeedsTooManyVerticesIsRefused)
{
    std::vector<PointPair> pairs = SwirlPairs(10, 2);
    std::optional<piecewise::kit::ThinPlateSpline> spline = piecewise::kit::ThinPlateSpline::Fit(pairs);
    ASSERT_TRUE(spline);
    try {
        // The last argument caps the vertices at 200, and both it and the tolerance come back in
        // the message.
        piecewise::kit::RefineSpline(*spline, pairs, {0, 0, 100, 100}, 1e-3, 200);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the spline needs more than 200 vertices to be within 0.001; give a larger --tolerance");
    }
}

struct Fitted {
    TempFolder folder;
    std::vector<PointPair> pairs;
    tooltest::RunResult fit;
};

TEST(SplineFitRun, ModelIsWithinToleranceOfTheSplineAndComesBack)
{
    Fitted f;
    f.pairs = SwirlPairs(40, 9);
    tooltest::WriteText(f.folder / "g.txt", PairLines(f.pairs));
    const double tolerance = 0.02;
    // The extent is wider than the 0 to 100 square of the sources, so the triangles must also
    // follow the spline where no control point lies.
    f.fit = RunTool({"fit", f.folder / "g.txt", "-o", f.folder / "m.pwm", "--method", "tps", "--tolerance", "0.02",
                     "--extent", "-10,-10,110,110"});
    ASSERT_EQ(f.fit.exitCode, 0) << f.fit.err;
    // The compared text is 19 characters long, matching the length passed to substr.
    EXPECT_EQ(f.fit.out.substr(0, 19), "40 control points, ");
    EXPECT_NE(f.fit.out.find(" pieces: piece 0 the spline's affine part, pieces 1 to "), std::string::npos)
        << f.fit.out;
    size_t within = f.fit.out.find("\nwithin ");
    ASSERT_NE(within, std::string::npos) << f.fit.out;
    // Skips the eight characters of the marker, line break included; stod then reads the number
    // and stops at the text after it.
    EXPECT_LE(std::stod(f.fit.out.substr(within + 8)), tolerance);
    EXPECT_NE(f.fit.out.find(" over -10 -10 to 110 110 (tolerance 0.02)\noutside the triangles: skirt, largest jump at "
                             "the hull "),
              std::string::npos)
        << f.fit.out;

    IndependentSpline independent(f.pairs);
    std::mt19937 random(17);
    std::uniform_real_distribution<double> u(-10, 110);
    std::vector<Point> inputs;
    for (const PointPair& p : f.pairs) {
        inputs.push_back(p.source);
    }
    for (int k = 0; k < 2000; ++k) {
        inputs.push_back({u(random), u(random)});
    }
    // The extent's outline, where the hull of the triangles lies.
    for (int k = 0; k <= 40; ++k) {
        // s runs from -10 to 110 in steps of 3, and each step adds one point on each of the four
        // sides.
        double s = -10 + 3.0 * k;
        inputs.insert(inputs.end(), {{s, -10}, {110, s}, {s, 110}, {-10, s}});
    }
    tooltest::RunResult forward = RunTool({"transform", "-m", f.folder / "m.pwm"}, tooltest::PointLines(inputs));
    ASSERT_EQ(forward.exitCode, 0) << forward.err;
    std::vector<Point> mapped = tooltest::ReadPoints(forward.out);
    ASSERT_EQ(mapped.size(), inputs.size());
    // The control points were put first in the inputs. They are vertices of the mesh, so they are
    // held to 1e-9 and not to the refinement's tolerance.
    for (size_t k = 0; k < f.pairs.size(); ++k) {
        EXPECT_LT(Distance(mapped[k], f.pairs[k].target), 1e-9) << "control point " << k;
    }
    for (size_t k = f.pairs.size(); k < inputs.size(); ++k) {
        // Measured against the independent solution, so an error in the tool's own spline would
        // show here as well as one in its triangles.
        EXPECT_LE(Distance(mapped[k], independent.Evaluate(inputs[k])), tolerance) << "point " << k;
    }
    // The printed images go straight back in, so the round trip also depends on the digits that
    // transform prints.
    tooltest::RunResult back = RunTool({"transform", "-m", f.folder / "m.pwm", "--inverse"}, forward.out);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    std::vector<Point> returned = tooltest::ReadPoints(back.out);
    ASSERT_EQ(returned.size(), inputs.size());
    // The diagonal of the extent, about 170, scales the allowed error to about 1.7e-7.
    const double size = std::hypot(120, 120);
    for (size_t k = 0; k < inputs.size(); ++k) {
        EXPECT_LE(Distance(returned[k], inputs[k]), 1e-9 * size) << "point " << k;
    }

    // Piece 0 is the spline's affine part.
    tooltest::RunResult info = RunTool({"info", f.folder / "m.pwm", "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    nlohmann::json coefficients = nlohmann::json::parse(info.out)["default"]["coefficients"][0];
    const long double want[6] = {independent.ax[1], independent.ax[2], independent.ax[0],
                                 independent.ay[1], independent.ay[2], independent.ay[0]};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(coefficients[k].get<double>(), static_cast<double>(want[k]),
                    1e-9 * std::max(1.0L, std::fabs(want[k])));
    }
}

TEST(SplineFitRun, DefaultExtentAndToleranceAndNearestSideBeyondIt)
{
    // A gentle bend, so that the default tolerance (1e-5 of the targets' diagonal) needs few
    // triangles.
    TempFolder folder;
    std::vector<PointPair> pairs = SwirlPairs(12, 21);
    for (PointPair& p : pairs) {
        // Replaces the swirl's targets and keeps its sources. At x = 100 the bend adds 10 to a
        // linear 200.
        p.target = {2 * p.source.x + 0.001 * p.source.x * p.source.x, 3 * p.source.y};
    }
    tooltest::WriteText(folder / "g.txt", PairLines(pairs));
    tooltest::RunResult fit =
        RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm", "--method", "tps", "--outside", "nearest-side"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    EXPECT_NE(fit.out.find("piece 0 none (outside, the triangle of the nearest hull edge)"), std::string::npos)
        << fit.out;
    double minX = 1e300, maxX = -1e300;
    for (const PointPair& p : pairs) {
        minX = std::min(minX, p.source.x);
        maxX = std::max(maxX, p.source.x);
    }
    // The first number after the marker is the extent's smallest x.
    std::string extent = fit.out.substr(fit.out.find(" over ") + 6);
    // By default the extent reaches 5 percent of the sources' width beyond them: sources from 2 to
    // 98 would start it at 2 - 4.8 = -2.8.
    EXPECT_NEAR(std::stod(extent), minX - 0.05 * (maxX - minX), 1e-9) << fit.out;
    // The corners of that extent and the targets span the target box whose diagonal sets it.
    std::string tolerance = fit.out.substr(fit.out.find("(tolerance ") + 11);
    // Targets of sources in the 0 to 100 square stay within about 210 by 300, a diagonal near 366.
    // That puts the tolerance near 0.0037, between the limits 0.002 and 0.005.
    EXPECT_GT(std::stod(tolerance), 1e-5 * 200) << fit.out;
    EXPECT_LT(std::stod(tolerance), 1e-5 * 500) << fit.out;
    // Sources start at 0 or above and the margin is at most 5, so x = -40 is well outside the
    // extent; nearest-side must still give it finite numbers.
    tooltest::RunResult far = RunTool({"transform", "-m", folder / "m.pwm"}, "-40 50\n");
    std::vector<Point> mapped = tooltest::ReadPoints(far.out);
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_TRUE(std::isfinite(mapped[0].x) && std::isfinite(mapped[0].y)) << far.out;
    // Without a value outside: beyond the extent nothing, inside it the spline's triangles.
    tooltest::RunResult none = RunTool({"fit", folder / "g.txt", "-o", folder / "n.pwm", "--method", "tps", "--outside",
                                        "none", "--tolerance", "0.01"});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(none.out.find(" pieces: piece 0 none, pieces 1 to "), std::string::npos) << none.out;
    tooltest::RunResult nan =
        RunTool({"transform", "-m", folder / "n.pwm"}, "-40 50\n" + tooltest::PointLines({pairs[0].source}));
    EXPECT_EQ(nan.out.substr(0, 8), "nan nan\n");
}

TEST(SplineFitRun, SampleControlPointsGiveNoFoldedTriangle)
{
    // The sample's spline keeps its orientation everywhere; its triangles must too, the thin
    // ones along the extent's sides included.
    TempFolder folder;
    tooltest::RunResult fit = RunTool({"fit", tooltest::SourcePath("data/sample.gcps"), "-o", folder / "s.pwm",
                                       "--method", "tps", "--tolerance", "0.05"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    // Warnings about folded triangles go to standard error, so an empty one means that the fit
    // reported none.
    EXPECT_EQ(fit.err, "");
    size_t within = fit.out.find("\nwithin ");
    ASSERT_NE(within, std::string::npos) << fit.out;
    EXPECT_LE(std::stod(fit.out.substr(within + 8)), 0.05);
}

TEST(SplineFitRun, OptionsThatDoNotFitTheMethodAreRefused)
{
    TempFolder folder;
    tooltest::WriteText(folder / "g.txt", PairLines(SwirlPairs(10, 1)));
    tooltest::WriteText(folder / "line.txt", "0 0 1 1\n1 1 2 2\n2 2 3 3\n3 3 5 5\n");
    struct Case {
        std::vector<std::string> arguments;
        // Looked for anywhere in standard error; a bare option name requires just that the message
        // mentions the option.
        std::string error;
    };
    const Case cases[] = {
        {{"--tolerance", "0.1"}, "pwxform: --tolerance and --extent are for --method tps\n"},
        {{"--method", "tps", "--default", "poly2"},
         "pwxform: --default is for --method triangles: with tps piece 0 is the spline's affine part\n"},
        {{"--method", "tps", "--extent", "0,0,1"}, "--extent"},
        {{"--method", "tps", "--extent", "5,0,1,1"},
         "pwxform: --extent \"5,0,1,1\": XMIN must be below XMAX and YMIN below YMAX\n"},
        {{"--method", "tps", "--tolerance", "-1"}, "--tolerance"},
        {{"--outside", "none", "--default", "poly2"},
         "pwxform: --default has no use with --outside none: no point goes through piece 0's transform\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"fit", folder / "g.txt", "-o", folder / "m.pwm"};
        // The command before these additions is complete in itself, so a failure is due to the
        // added options.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        tooltest::RunResult run = RunTool(arguments);
        EXPECT_NE(run.exitCode, 0) << c.error;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // A refused command must not leave a model behind, and since all cases share one output
        // path, a file from an earlier case would fail here too.
        EXPECT_FALSE(tooltest::Exists(folder / "m.pwm")) << c.error;
    }
    std::string many;
    // The inclusive bound makes 10001 points, one over the limit. Columns k % 101 and rows k / 101
    // keep the sources distinct, so the count is the reason for refusal and not a repeated point.
    for (int k = 0; k <= 10000; ++k) {
        many += std::to_string(k % 101) + " " + std::to_string(k / 101) + " " + std::to_string(k) + " 0\n";
    }
    tooltest::WriteText(folder / "many.txt", many);
    tooltest::RunResult big = RunTool({"fit", folder / "many.txt", "-o", folder / "m.pwm", "--method", "tps"});
    EXPECT_EQ(big.exitCode, 1);
    EXPECT_EQ(big.err,
              "pwxform: " + folder / "many.txt" +
                  ": 10001 control points; --method tps takes at most 10000 (its system grows with their square)\n");
    // The four sources lie on y = x, as in a case that the solver refuses; the tool must turn this
    // into an error naming the file.
    tooltest::RunResult line = RunTool({"fit", folder / "line.txt", "-o", folder / "m.pwm", "--method", "tps"});
    EXPECT_EQ(line.exitCode, 1);
    EXPECT_EQ(line.err,
              "pwxform: " + folder / "line.txt" + ": all source points lie on one line; they enclose no triangle\n");
}

} // namespace
