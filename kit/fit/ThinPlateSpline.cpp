/*
 * Fits the spline by solving one dense linear system and evaluates it by summing over all control
 * points. Fit moves the sources into a centred, scaled frame and the targets to offsets from their
 * mean; evaluation applies the same shift and scale to each input and adds the mean back. Single
 * and batch evaluation share one routine, which only reads the fitted state and can therefore run
 * in several threads at once. AffinePart converts the stored coefficients back to the caller's
 * units.
 */
#include "fit/ThinPlateSpline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <thread>

#include <Eigen/Dense>

namespace piecewise::kit {

namespace {

// U(r) from r^2: r^2 log r = r^2 log(r^2) / 2; the floor makes U(0) = 0 without a branch.
inline double KernelOfSquare(double r2)
{
    return 0.5 * r2 * std::log(std::max(r2, DBL_MIN));
}

// Below this many kernel evaluations a batch is not worth a thread.
constexpr size_t kWorkPerThread = 200000;

} // namespace

// Solves for both target axes together, then checks the solution against the system before
// accepting it.
std::optional<ThinPlateSpline> ThinPlateSpline::Fit(const std::vector<PointPair>& pairs)
{
    const Eigen::Index n = static_cast<Eigen::Index>(pairs.size());
    if (n < 3) {
        return std::nullopt;
    }
    ThinPlateSpline spline;
    double minX = pairs[0].source.x, maxX = minX, minY = pairs[0].source.y, maxY = minY;
    for (const PointPair& p : pairs) {
        minX = std::min(minX, p.source.x);
        maxX = std::max(maxX, p.source.x);
        minY = std::min(minY, p.source.y);
        maxY = std::max(maxY, p.source.y);
        spline.targetMean.x += p.target.x / static_cast<double>(n);
        spline.targetMean.y += p.target.y / static_cast<double>(n);
    }
    spline.centre = {0.5 * (minX + maxX), 0.5 * (minY + maxY)};
    // One scale serves both axes, since separate ones would distort the distances the kernel
    // depends on. For x from 100 to 300 and y from 0 to 100 the centre is (200, 50) and the scale
    // 100, so x runs from -1 to 1 and y from -0.5 to 0.5.
    spline.scale = 0.5 * std::max(maxX - minX, maxY - minY);
    // Zero means that all sources coincide; written as a negation, the test rejects NaN too.
    if (!(spline.scale > 0.0) || !std::isfinite(spline.scale)) {
        return std::nullopt;
    }
    spline.centreX.resize(pairs.size());
    spline.centreY.resize(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        spline.centreX[i] = (pairs[i].source.x - spline.centre.x) / spline.scale;
        spline.centreY[i] = (pairs[i].source.y - spline.centre.y) / spline.scale;
    }

    // [K P; P^T 0] [w; a] = [v; 0]: interpolation rows, then the side conditions that keep the
    // kernel part free of any affine term.
    Eigen::MatrixXd system = Eigen::MatrixXd::Zero(n + 3, n + 3);
    // One column per target axis, so a single factorization serves both. The last three rows stay
    // zero for the side conditions.
    Eigen::MatrixXd right = Eigen::MatrixXd::Zero(n + 3, 2);
    for (Eigen::Index i = 0; i < n; ++i) {
        // The kernel is symmetric and U(0) is 0, so half the pairs are enough and the diagonal
        // keeps its initial zeros.
        for (Eigen::Index j = i + 1; j < n; ++j) {
            double dx = spline.centreX[i] - spline.centreX[j], dy = spline.centreY[i] - spline.centreY[j];
            double u = KernelOfSquare(dx * dx + dy * dy);
            system(i, j) = u;
            system(j, i) = u;
        }
        system(i, n) = system(n, i) = 1.0;
        system(i, n + 1) = system(n + 1, i) = spline.centreX[i];
        system(i, n + 2) = system(n + 2, i) = spline.centreY[i];
        right(i, 0) = pairs[i].target.x - spline.targetMean.x;
        right(i, 1) = pairs[i].target.y - spline.targetMean.y;
    }
    // This factorization does not report a singular matrix, hence the two checks that follow. Row
    // exchanges are needed because the diagonal is zero.
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(system);
    Eigen::MatrixXd solution = lu.solve(right);
    if (!solution.allFinite()) {
        return std::nullopt;
    }
    // A singular system (points on one line, a repeated source) shows as a solution that does
    // not reproduce its own right-hand side.
    double residual = (system * solution - right).cwiseAbs().maxCoeff();
    double size = std::max(right.cwiseAbs().maxCoeff(), 1.0);
    // The limit grows with the largest target offset: 5000 allows a residual of 0.005. The floor
    // of 1 keeps it usable when all targets coincide and the right side is zero.
    if (!(residual <= 1e-6 * size)) {
        return std::nullopt;
    }
    // Rows 0 to n - 1 of each column are the kernel weights; the next three are the constant, x
    // and y coefficients.
    spline.weightX.assign(solution.col(0).data(), solution.col(0).data() + n);
    spline.weightY.assign(solution.col(1).data(), solution.col(1).data() + n);
    spline.affineX = {solution(n, 0), solution(n + 1, 0), solution(n + 2, 0)};
    spline.affineY = {solution(n, 1), solution(n + 1, 1), solution(n + 2, 1)};
    return spline;
}

// Computes `count` points from `in` into `out`, which must already have room for them.
void ThinPlateSpline::EvaluateRange(const Point* in, Point* out, size_t count) const
{
    const size_t n = centreX.size();
    Eigen::Map<const Eigen::ArrayXd> cx(centreX.data(), static_cast<Eigen::Index>(n));
    Eigen::Map<const Eigen::ArrayXd> cy(centreY.data(), static_cast<Eigen::Index>(n));
    Eigen::Map<const Eigen::ArrayXd> wx(weightX.data(), static_cast<Eigen::Index>(n));
    Eigen::Map<const Eigen::ArrayXd> wy(weightY.data(), static_cast<Eigen::Index>(n));
    // One buffer is reused for all points. It is local to the call, so threads do not share it.
    Eigen::ArrayXd kernel(static_cast<Eigen::Index>(n));
    for (size_t k = 0; k < count; ++k) {
        double x = (in[k].x - centre.x) / scale, y = (in[k].y - centre.y) / scale;
        kernel = (cx - x).square() + (cy - y).square();
        // The buffer holds squared distances before this line and kernel values after it; each
        // element depends only on itself, so overwriting in place works.
        kernel = 0.5 * kernel * kernel.max(DBL_MIN).log();
        out[k].x = targetMean.x + (affineX[0] + affineX[1] * x + affineX[2] * y + (wx * kernel).sum());
        out[k].y = targetMean.y + (affineY[0] + affineY[1] * x + affineY[2] * y + (wy * kernel).sum());
    }
}

Point ThinPlateSpline::Evaluate(Point p) const
{
    Point out;
    EvaluateRange(&p, &out, 1);
    return out;
}

void ThinPlateSpline::EvaluateMany(const std::vector<Point>& in, std::vector<Point>& out) const
{
    // The output gets its full size before any worker starts, so that no write has to move the
    // storage.
    out.resize(in.size());
    size_t work = in.size() * std::max<size_t>(centreX.size(), 1);
    // 10000 points against 100 controls are 1000000 evaluations, enough for 5 threads if the
    // machine offers them. hardware_concurrency may return 0, hence the floor of 1.
    size_t threads = std::clamp<size_t>(work / kWorkPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
    // An empty batch brings this to 0 and takes the direct path below, which also keeps the
    // division by `threads` valid.
    threads = std::min(threads, in.size());
    if (threads <= 1) {
        EvaluateRange(in.data(), out.data(), in.size());
        return;
    }
    std::vector<std::thread> workers;
    // Rounded up so that no point is left over: 10 points on 4 threads give runs of 3, 3, 3 and 1.
    size_t step = (in.size() + threads - 1) / threads;
    for (size_t start = 0; start < in.size(); start += step) {
        size_t count = std::min(step, in.size() - start);
        // Each worker writes its own stretch of the output, so no lock is needed.
        workers.emplace_back(
            [this, &in, &out, start, count]() { EvaluateRange(in.data() + start, out.data() + start, count); });
    }
    for (std::thread& worker : workers) {
        // The workers refer to the caller's vectors, so all must finish before returning.
        worker.join();
    }
}

std::array<double, 6> ThinPlateSpline::AffinePart() const
{
    // In the caller's units U(r / s) = U(r) / s^2 - r^2 log(s) / s^2; with the side conditions the
    // r^2 terms sum to the constant -log(s) sum_i w_i |p_i|^2 (scaled units), which joins the
    // affine part.
    double shiftX = 0.0, shiftY = 0.0;
    for (size_t i = 0; i < centreX.size(); ++i) {
        double r2 = centreX[i] * centreX[i] + centreY[i] * centreY[i];
        shiftX += weightX[i] * r2;
        shiftY += weightY[i] * r2;
    }
    double logScale = std::log(scale);
    double cx0 = affineX[0] - logScale * shiftX, cy0 = affineY[0] - logScale * shiftY;
    // Scaled x is (x - centre.x) / scale, so the slope is divided by the scale and the centre goes
    // into the constant. A coefficient of 50 with scale 100 and centre 200 gives slope 0.5 and
    // takes 100 off the constant.
    double ax = affineX[1] / scale, bx = affineX[2] / scale;
    double ay = affineY[1] / scale, by = affineY[2] / scale;
    return {ax, bx, targetMean.x + cx0 - ax * centre.x - bx * centre.y,
            ay, by, targetMean.y + cy0 - ay * centre.x - by * centre.y};
}

} // namespace piecewise::kit
