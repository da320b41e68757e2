// The numerical parts of fitting: triangle affines, least squares polynomials, Delaunay triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fit/Delaunay.h"
#include "fit/PolynomialFit.h"
#include "fit/TriangleAffine.h"

namespace {

using piecewise::kit::Point;
using piecewise::kit::PointPair;

// Coefficients are row by row with the constant last: c[0] to c[2] give x, c[3] to c[5] give y.
// The polynomials further down keep their constant first, so the two layouts must not be mixed.
Point Apply(const std::array<double, 6>& c, Point p)
{
    return {c[0] * p.x + c[1] * p.y + c[2], c[3] * p.x + c[4] * p.y + c[5]};
}

// The first triangle can be solved by hand: its targets are 2x + 1 and 3y + 2, so the coefficients
// are 2, 0, 1, 0, 3, 2. The last one has y scale -2, a negative determinant, and must still be
// solved: only a lack of area is refused, not a change of orientation.
TEST(TriangleAffine, MapsEachVertexOntoItsTarget)
{
    struct Case {
        const char* name;
        PointPair a, b, c;
        // Set per case because rounding grows with the coordinates: neighbouring doubles near 6.7
        // million are about 9.3e-10 apart, so 1e-15 could not be asked of map coordinates.
        double tolerance;
    };
    const Case cases[] = {
        {"small", {{0, 0}, {1, 2}}, {{1, 0}, {3, 2}}, {{0, 1}, {1, 5}}, 1e-15},
        {"map coordinates",
         {{3106266.213, 6718527.414}, {106256.36, 6715706.377}},
         {{3160799.23, 6661186.097}, {160767.714, 6658388.64}},
         {{3120000.5, 6690000.25}, {120000.1, 6687190.9}},
         1e-8},
        {"turned over",
         {{0, 0}, {500000, 6700000}},
         {{512, 0}, {501024, 6700000}},
         {{0, 384}, {500000, 6699232}},
         1e-9},
    };
    for (const Case& c : cases) {
        auto affine = piecewise::kit::TriangleAffine(c.a, c.b, c.c);
        ASSERT_TRUE(affine) << c.name;
        for (const PointPair& p : {c.a, c.b, c.c}) {
            Point q = Apply(*affine, p.source);
            EXPECT_NEAR(q.x, p.target.x, c.tolerance) << c.name;
            EXPECT_NEAR(q.y, p.target.y, c.tolerance) << c.name;
        }
    }
    // All three sources lie on x = y. They leave the six coefficients undetermined, even though
    // the identity would fit, so the result is empty.
    EXPECT_FALSE(piecewise::kit::TriangleAffine({{0, 0}, {0, 0}}, {{1, 1}, {1, 1}}, {{2, 2}, {2, 2}}));
}

TEST(PolynomialFit, RecoversExactPolynomialsOnMapCoordinates)
{
    // A known polynomial of each order, sampled at map-sized coordinates, must come back.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1000, 1000);
    for (int order = 1; order <= 3; ++order) {
        piecewise::kit::Polynomial truth;
        truth.order = order;
        for (int t = 0; t < piecewise::kit::PolynomialTermCount(order); ++t) {
            // Term 0 is the constant, term 1 goes with x and term 2 with y. The linear part
            // therefore keeps x and turns y over, and the remaining coefficients shrink tenfold
            // per index: x gets 1e-10 at t = 3.
            truth.x.push_back(t == 0 ? 500000 : (t == 1 ? 1.0 : 1e-7 / std::pow(10, t)));
            truth.y.push_back(t == 0 ? 6700000 : (t == 2 ? -1.0 : 2e-7 / std::pow(10, t)));
        }
        std::vector<Point> from, to;
        // A cubic in two variables has 10 terms, so 40 samples overdetermine every order tried.
        // They carry no noise, so least squares should still reproduce them.
        for (int k = 0; k < 40; ++k) {
            Point p{3100000 + u(random), 6700000 + u(random)};
            from.push_back(p);
            to.push_back(piecewise::kit::EvaluatePolynomial(truth, p));
        }
        auto fit = piecewise::kit::FitPolynomial(order, from, to);
        ASSERT_TRUE(fit) << order;
        for (size_t k = 0; k < from.size(); ++k) {
            // The fit is judged by the values it gives, not by its coefficients, which at such
            // large coordinates can shift against each other while the values hardly change.
            Point q = piecewise::kit::EvaluatePolynomial(*fit, from[k]);
            EXPECT_NEAR(q.x, to[k].x, 1e-5) << "order " << order;
            EXPECT_NEAR(q.y, to[k].y, 1e-5) << "order " << order;
        }
    }
}

TEST(PolynomialFit, RefusesWhatThePointsDoNotDetermine)
{
    // Four points are more than the three affine terms, but on y = x the x and y terms are equal
    // everywhere and their coefficients cannot be told apart.
    std::vector<Point> line{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_FALSE(piecewise::kit::FitPolynomial(1, line, line));
    std::vector<Point> five{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 3}};
    EXPECT_FALSE(piecewise::kit::FitPolynomial(2, five, five)); // 6 terms
    EXPECT_TRUE(piecewise::kit::FitPolynomial(1, five, five));
    EXPECT_FALSE(piecewise::kit::FitPolynomial(4, five, five));
}

TEST(PolynomialFit, LeastSquaresAffineOfNoisyPoints)
{
    // Four corners of a square, one pushed: the fit spreads the error evenly (residual 0.25 each).
    std::vector<Point> from{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::vector<Point> to{{0, 0}, {1, 0}, {0, 1}, {2, 1}};
    auto fit = piecewise::kit::FitPolynomial(1, from, to);
    ASSERT_TRUE(fit);
    // x = -0.25 + 1.5x + 0.5y gives -0.25, 1.25, 0.25 and 1.75 where 0, 1, 0 and 2 were asked. The
    // y targets were not disturbed, so y comes back exactly.
    EXPECT_NEAR(fit->x[0], -0.25, 1e-12);
    EXPECT_NEAR(fit->x[1], 1.5, 1e-12);
    EXPECT_NEAR(fit->x[2], 0.5, 1e-12);
    EXPECT_NEAR(fit->y[0], 0.0, 1e-12);
    EXPECT_NEAR(fit->y[1], 0.0, 1e-12);
    EXPECT_NEAR(fit->y[2], 1.0, 1e-12);
}

TEST(Triangulation, SquareWithCentreAndCollinearPoints)
{
    std::vector<Point> points{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}};
    std::vector<piecewise::kit::Triangle> triangles = piecewise::kit::DelaunayTriangles(points);
    // The comparison also fixes the order: each triangle starts at its lowest index and the list
    // is sorted. Points 0, 4, 2 and 1, 4, 3 are collinear and must not appear as flat triangles.
    std::vector<piecewise::kit::Triangle> expected{{0, 1, 4}, {0, 4, 3}, {1, 2, 4}, {2, 3, 4}};
    EXPECT_EQ(triangles, expected);
    for (const piecewise::kit::Triangle& t : triangles) {
        EXPECT_GT(piecewise::kit::TwiceSignedArea(points[t[0]], points[t[1]], points[t[2]]), 0); // counter-clockwise
    }
    // Input that encloses no area gives an empty list rather than an exception.
    EXPECT_TRUE(piecewise::kit::DelaunayTriangles({{0, 0}, {1, 1}, {2, 2}, {5, 5}}).empty());
    EXPECT_TRUE(piecewise::kit::DelaunayTriangles({{0, 0}, {1, 1}}).empty());
}

TEST(Triangulation, DelaunayPropertyOnRandomPoints)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<Point> points;
    for (int k = 0; k < 200; ++k) {
        points.push_back({u(random), u(random)});
    }
    std::vector<piecewise::kit::Triangle> triangles = piecewise::kit::DelaunayTriangles(points);
    // Euler: a triangulation of n points with h on the hull has 2n - 2 - h triangles; check the
    // empty-circle property directly instead, which pins the triangulation down.
    ASSERT_FALSE(triangles.empty());
    for (const piecewise::kit::Triangle& t : triangles) {
        const Point &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
        for (size_t k = 0; k < points.size(); ++k) {
            // The triangle's own corners lie on its circle, where the determinant is zero but for
            // rounding, so they say nothing.
            if (static_cast<int32_t>(k) == t[0] || static_cast<int32_t>(k) == t[1] || static_cast<int32_t>(k) == t[2]) {
                continue;
            }
            const Point& d = points[k];
            double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
            // With corners counter-clockwise this determinant is positive exactly when d is inside
            // their circle. A clockwise triangle would flip the sign and let a violation pass, so
            // the check leans on the winding tested above.
            double det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                         (cx * cx + cy * cy) * (ax * by - bx * ay);
            EXPECT_LE(det, 1e-6) << "point " << k << " inside the circle of a triangle";
        }
    }
}

} // namespace
