#include "check/SplineLeaveOneOut.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <Eigen/Dense>

namespace piecewise::kit {

namespace {

// U(r) from r^2, as the spline fit has it.
inline double KernelOfSquare(double r2)
{
    return 0.5 * r2 * std::log(std::max(r2, DBL_MIN));
}

// Columns of the inverse solved at a time: the diagonal is wanted, not the whole inverse.
constexpr Eigen::Index kBlock = 256;

} // namespace

std::optional<SplineLeaveOneOut> SplineLeaveOneOutOf(const std::vector<PointPair>& pairs,
                                                     const std::vector<Point>& alsoAt)
{
    const Eigen::Index n = static_cast<Eigen::Index>(pairs.size());
    if (n < 4) {
        return std::nullopt;
    }
    // Centred and scaled sources keep the system well conditioned; the interpolant does not
    // change under a similarity of the sources (the kernel's r^2 log s term is affine).
    double minX = pairs[0].source.x, maxX = minX, minY = pairs[0].source.y, maxY = minY;
    Point mean;
    for (const PointPair& p : pairs) {
        minX = std::min(minX, p.source.x);
        maxX = std::max(maxX, p.source.x);
        minY = std::min(minY, p.source.y);
        maxY = std::max(maxY, p.source.y);
        mean.x += p.target.x / static_cast<double>(n);
        mean.y += p.target.y / static_cast<double>(n);
    }
    const Point centre{0.5 * (minX + maxX), 0.5 * (minY + maxY)};
    const double scale = 0.5 * std::max(maxX - minX, maxY - minY);
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        return std::nullopt;
    }
    std::vector<double> cx(pairs.size()), cy(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        cx[i] = (pairs[i].source.x - centre.x) / scale;
        cy[i] = (pairs[i].source.y - centre.y) / scale;
    }
    Eigen::MatrixXd system = Eigen::MatrixXd::Zero(n + 3, n + 3);
    Eigen::MatrixXd right = Eigen::MatrixXd::Zero(n + 3, 2);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = i + 1; j < n; ++j) {
            double dx = cx[i] - cx[j], dy = cy[i] - cy[j];
            double u = KernelOfSquare(dx * dx + dy * dy);
            system(i, j) = u;
            system(j, i) = u;
        }
        system(i, n) = system(n, i) = 1.0;
        system(i, n + 1) = system(n + 1, i) = cx[i];
        system(i, n + 2) = system(n + 2, i) = cy[i];
        right(i, 0) = pairs[i].target.x - mean.x;
        right(i, 1) = pairs[i].target.y - mean.y;
    }
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(system);
    Eigen::MatrixXd solution = lu.solve(right);
    if (!solution.allFinite()) {
        return std::nullopt;
    }
    // A singular system (points on one line, a repeated source) does not reproduce its right side.
    double residual = (system * solution - right).cwiseAbs().maxCoeff();
    if (!(residual <= 1e-6 * std::max(right.cwiseAbs().maxCoeff(), 1.0))) {
        return std::nullopt;
    }
    system.resize(0, 0);
    Eigen::VectorXd diagonal(n);
    for (Eigen::Index start = 0; start < n; start += kBlock) {
        Eigen::Index count = std::min(kBlock, n - start);
        Eigen::MatrixXd unit = Eigen::MatrixXd::Zero(n + 3, count);
        for (Eigen::Index k = 0; k < count; ++k) {
            unit(start + k, k) = 1.0;
        }
        Eigen::MatrixXd columns = lu.solve(unit);
        for (Eigen::Index k = 0; k < count; ++k) {
            diagonal(start + k) = columns(start + k, k);
        }
    }
    SplineLeaveOneOut result;
    result.mapped.resize(pairs.size());
    for (Eigen::Index i = 0; i < n; ++i) {
        const PointPair& p = pairs[static_cast<size_t>(i)];
        result.mapped[static_cast<size_t>(i)] = {p.target.x - solution(i, 0) / diagonal(i),
                                                 p.target.y - solution(i, 1) / diagonal(i)};
    }
    for (const Point& at : alsoAt) {
        const double px = (at.x - centre.x) / scale, py = (at.y - centre.y) / scale;
        double x = solution(n, 0) + solution(n + 1, 0) * px + solution(n + 2, 0) * py;
        double y = solution(n, 1) + solution(n + 1, 1) * px + solution(n + 2, 1) * py;
        for (Eigen::Index j = 0; j < n; ++j) {
            const double dx = px - cx[static_cast<size_t>(j)], dy = py - cy[static_cast<size_t>(j)];
            const double u = KernelOfSquare(dx * dx + dy * dy);
            x += solution(j, 0) * u;
            y += solution(j, 1) * u;
        }
        result.alsoMapped.push_back({mean.x + x, mean.y + y});
    }
    // The affine part in the caller's units, as the spline fit gives piece 0: the kernel's
    // r^2 log s terms sum to a constant under the side conditions.
    double shiftX = 0.0, shiftY = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        double r2 = cx[static_cast<size_t>(i)] * cx[static_cast<size_t>(i)] +
                    cy[static_cast<size_t>(i)] * cy[static_cast<size_t>(i)];
        shiftX += solution(i, 0) * r2;
        shiftY += solution(i, 1) * r2;
    }
    double logScale = std::log(scale);
    double cx0 = solution(n, 0) - logScale * shiftX, cy0 = solution(n, 1) - logScale * shiftY;
    double ax = solution(n + 1, 0) / scale, bx = solution(n + 2, 0) / scale;
    double ay = solution(n + 1, 1) / scale, by = solution(n + 2, 1) / scale;
    result.affine = {ax, bx, mean.x + cx0 - ax * centre.x - bx * centre.y,
                     ay, by, mean.y + cy0 - ay * centre.x - by * centre.y};
    return result;
}

} // namespace piecewise::kit
