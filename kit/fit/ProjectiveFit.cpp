/*
 * Fits a 3 by 3 projective matrix to point pairs and applies such a matrix to a point. Both point
 * lists are first normalised, then a linear system solved by SVD gives a starting matrix, which is
 * refined on true distances when there are more than four pairs. The normalisation is undone last,
 * so the refinement works and measures its cost in normalised coordinates. Input that does not fix
 * one invertible matrix gives an empty result.
 */
#include "fit/ProjectiveFit.h"

#include <cmath>

#include <Eigen/Dense>

namespace piecewise::kit {

namespace {

using Matrix3 = Eigen::Matrix3d;

// The similarity that moves the points' centroid to the origin and their mean distance from it
// to the square root of 2, so that the equations are balanced whatever the coordinates' size.
std::optional<Matrix3> Normalising(const std::vector<Point>& points)
{
    double n = static_cast<double>(points.size());
    double cx = 0, cy = 0;
    for (const Point& p : points) {
        cx += p.x;
        cy += p.y;
    }
    cx /= n;
    cy /= n;
    double mean = 0;
    for (const Point& p : points) {
        mean += std::hypot(p.x - cx, p.y - cy);
    }
    mean /= n;
    // Coinciding points give a mean of 0, and NaN fails the comparison as well, so neither reaches
    // the division below.
    if (!(mean > 0) || !std::isfinite(mean)) {
        return std::nullopt;
    }
    double s = std::sqrt(2.0) / mean;
    Matrix3 t;
    // Maps x to s * (x - cx). For the square (0,0), (2,0), (2,2), (0,2) the centroid is (1,1) and
    // s is 1, so (0,0) goes to (-1,-1).
    t << s, 0, -s * cx, 0, s, -s * cy, 0, 0, 1;
    return t;
}

Point Apply(const Matrix3& h, Point p)
{
    double w = h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2);
    return {(h(0, 0) * p.x + h(0, 1) * p.y + h(0, 2)) / w, (h(1, 0) * p.x + h(1, 1) * p.y + h(1, 2)) / w};
}

double Cost(const Matrix3& h, const std::vector<Point>& from, const std::vector<Point>& to)
{
    double sum = 0;
    for (size_t i = 0; i < from.size(); ++i) {
        Point m = Apply(h, from[i]);
        sum += (m.x - to[i].x) * (m.x - to[i].x) + (m.y - to[i].y) * (m.y - to[i].y);
    }
    // A point with w = 0 makes the sum infinite or NaN; as HUGE_VAL it can never beat a finite
    // cost in Refined.
    return std::isfinite(sum) ? sum : HUGE_VAL;
}

// Levenberg-Marquardt on the distances, h(2, 2) held at 1: the algebraic solution weighs points
// by their w, so with more than four points it is near the least squares one but not at it.
Matrix3 Refined(Matrix3 h, const std::vector<Point>& from, const std::vector<Point>& to)
{
    const int kParameters = 8;
    Eigen::Index rows = static_cast<Eigen::Index>(2 * from.size());
    double cost = Cost(h, from, to);
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 200 && cost > 0; ++iteration) {
        Eigen::MatrixXd jacobian(rows, kParameters);
        Eigen::VectorXd residual(rows);
        for (size_t i = 0; i < from.size(); ++i) {
            double x = from[i].x, y = from[i].y;
            // The 1.0 stands for h(2, 2), so the caller must have scaled the matrix to it; no step
            // changes that entry.
            double w = h(2, 0) * x + h(2, 1) * y + 1.0;
            double X = (h(0, 0) * x + h(0, 1) * y + h(0, 2)) / w;
            double Y = (h(1, 0) * x + h(1, 1) * y + h(1, 2)) / w;
            Eigen::Index r = static_cast<Eigen::Index>(2 * i);
            residual(r) = X - to[i].x;
            residual(r + 1) = Y - to[i].y;
            // Derivatives of X = N / w by the eight free entries: those of the bottom row act
            // through w, hence the factor -X.
            jacobian.row(r) << x / w, y / w, 1 / w, 0, 0, 0, -X * x / w, -X * y / w;
            jacobian.row(r + 1) << 0, 0, 0, x / w, y / w, 1 / w, -Y * x / w, -Y * y / w;
        }
        Eigen::MatrixXd normal = jacobian.transpose() * jacobian;
        Eigen::VectorXd gradient = jacobian.transpose() * residual;
        bool improved = false;
        // Each rejected step raises lambda tenfold, which shortens the next one, until the cost
        // falls or the limit ends the search. Only a lower cost replaces h, so the result is never
        // worse than the start.
        while (lambda < 1e12) {
            Eigen::MatrixXd damped = normal;
            // Damping scales with each parameter's own diagonal entry; the floor keeps a zero
            // entry damped too.
            damped.diagonal() += lambda * normal.diagonal().cwiseMax(1e-30);
            Eigen::VectorXd step = damped.ldlt().solve(-gradient);
            Matrix3 trial = h;
            trial(0, 0) += step(0);
            trial(0, 1) += step(1);
            trial(0, 2) += step(2);
            trial(1, 0) += step(3);
            trial(1, 1) += step(4);
            trial(1, 2) += step(5);
            trial(2, 0) += step(6);
            trial(2, 1) += step(7);
            double trialCost = Cost(trial, from, to);
            if (trialCost < cost) {
                // A gain this small is still kept, but it ends the outer loop.
                bool settled = cost - trialCost <= 1e-15 * cost;
                h = trial;
                cost = trialCost;
                lambda = std::max(lambda / 10, 1e-12);
                improved = !settled;
                break;
            }
            lambda *= 10;
        }
        if (!improved) {
            break;
        }
    }
    return h;
}

} // namespace

std::optional<std::array<double, 9>> FitProjective(const std::vector<Point>& from, const std::vector<Point>& to)
{
    if (from.size() < 4 || from.size() != to.size()) {
        return std::nullopt;
    }
    std::optional<Matrix3> tf = Normalising(from);
    std::optional<Matrix3> tt = Normalising(to);
    if (!tf || !tt) {
        return std::nullopt;
    }
    std::vector<Point> u, U;
    for (size_t i = 0; i < from.size(); ++i) {
        u.push_back(Apply(*tf, from[i]));
        U.push_back(Apply(*tt, to[i]));
    }
    Eigen::Index rows = static_cast<Eigen::Index>(2 * u.size());
    // Four pairs give 8 rows; the ninth stays zero, which adds no equation but makes the matrix
    // square with nine singular values.
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(std::max<Eigen::Index>(rows, 9), 9);
    for (size_t i = 0; i < u.size(); ++i) {
        Eigen::Index r = static_cast<Eigen::Index>(2 * i);
        double x = u[i].x, y = u[i].y, X = U[i].x, Y = U[i].y;
        // Each row is X * w = N multiplied out and brought to one side, which makes it linear in
        // the nine entries.
        a.row(r) << -x, -y, -1, 0, 0, 0, X * x, X * y, X;
        a.row(r + 1) << 0, 0, 0, -x, -y, -1, Y * x, Y * y, Y;
    }
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeFullV);
    const Eigen::VectorXd& singular = svd.singularValues();
    // One solution only: every singular value but the last clear of zero (three points on a line
    // leave a second).
    if (!(singular(7) > 1e-10 * singular(0))) {
        return std::nullopt;
    }
    // Singular values come in descending order, so the last column is the unit vector that leaves
    // the smallest residual.
    Eigen::VectorXd v = svd.matrixV().col(8);
    Matrix3 hn;
    hn << v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8);
    if (!(std::fabs(hn(2, 2)) > 1e-12 * hn.norm())) {
        return std::nullopt; // the centroid would map to infinity
    }
    hn /= hn(2, 2);
    // Four pairs are met exactly by the linear solution, leaving nothing to refine.
    if (u.size() > 4) {
        hn = Refined(hn, u, U);
    }
    // Read from the right: normalise the source, map, then return to target coordinates.
    Matrix3 h = tt->inverse() * hn * *tf;
    // h(2, 2) is w at the origin, which may lie far from the points. When it is practically zero
    // the matrix keeps its scale, which does not affect the mapping.
    if (std::fabs(h(2, 2)) > 1e-300) {
        h /= h(2, 2);
    }
    // A singular matrix would flatten the plane onto a line or a point and have no inverse.
    if (!h.allFinite() || !(std::fabs(h.determinant()) > 0)) {
        return std::nullopt;
    }
    return std::array<double, 9>{h(0, 0), h(0, 1), h(0, 2), h(1, 0), h(1, 1), h(1, 2), h(2, 0), h(2, 1), h(2, 2)};
}

Point ApplyProjective(const std::array<double, 9>& h, Point p)
{
    // The entries are row by row, and a common factor cancels in the division. Where w is 0 the
    // result is not finite.
    double w = h[6] * p.x + h[7] * p.y + h[8];
    return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

} // namespace piecewise::kit
