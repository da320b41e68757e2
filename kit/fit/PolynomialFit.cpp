/*
 * Fits a polynomial per axis by least squares and evaluates it. FitPolynomial shifts and scales
 * the source points, solves both axes with one QR decomposition, and has Expand turn the result
 * back into coefficients of plain x and y, so EvaluatePolynomial needs no shift or scale.
 * TermIndex fixes the order of terms for all of them.
 */
#include "fit/PolynomialFit.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

namespace piecewise::kit {

namespace {

// The terms of lower degree come first, then the power of y counts up: x y^2 has degree 3, so its
// index is 6 + 2 = 8.
int TermIndex(int xPower, int yPower)
{
    int degree = xPower + yPower;
    return degree * (degree + 1) / 2 + yPower;
}

double Binomial(int n, int k)
{
    static const double table[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    return table[n][k];
}

// The terms of (u, v) in term order.
void Terms(int order, double u, double v, double* out)
{
    for (int degree = 0; degree <= order; ++degree) {
        for (int j = 0; j <= degree; ++j) {
            out[TermIndex(degree - j, j)] = std::pow(u, degree - j) * std::pow(v, j);
        }
    }
}

// Rewrites coefficients of u = (x - mx) / s, v = (y - my) / s as coefficients of x and y.
std::vector<double> Expand(int order, const Eigen::VectorXd& scaled, double mx, double my, double s)
{
    // Multiplies out each power by the binomial theorem and collects equal terms. With mx = 10, s
    // = 5 and a coefficient of 2 on u, c is 0.4, which adds 0.4 to x and -4 to the constant.
    std::vector<double> raw(PolynomialTermCount(order), 0.0);
    for (int degree = 0; degree <= order; ++degree) {
        for (int j = 0; j <= degree; ++j) {
            int i = degree - j;
            double c = scaled[TermIndex(i, j)] / std::pow(s, degree);
            for (int k = 0; k <= i; ++k) {
                for (int l = 0; l <= j; ++l) {
                    raw[TermIndex(k, l)] +=
                        c * Binomial(i, k) * std::pow(-mx, i - k) * Binomial(j, l) * std::pow(-my, j - l);
                }
            }
        }
    }
    return raw;
}

} // namespace

int PolynomialTermCount(int order)
{
    return (order + 1) * (order + 2) / 2;
}

std::optional<Polynomial> FitPolynomial(int order, const std::vector<Point>& from, const std::vector<Point>& to)
{
    int terms = PolynomialTermCount(order);
    Eigen::Index n = static_cast<Eigen::Index>(from.size());
    if (order < 1 || order > 3 || from.size() != to.size() || n < terms) {
        return std::nullopt;
    }
    double mx = 0.0, my = 0.0;
    for (const Point& p : from) {
        mx += p.x;
        my += p.y;
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double s = 0.0;
    for (const Point& p : from) {
        s = std::max({s, std::fabs(p.x - mx), std::fabs(p.y - my)});
    }
    // Zero when all points coincide; coordinates that are not finite are turned away here too.
    if (!(s > 0.0) || !std::isfinite(s)) {
        return std::nullopt;
    }
    Eigen::MatrixXd design(n, terms);
    Eigen::MatrixXd rhs(n, 2);
    double row[10];
    for (Eigen::Index k = 0; k < n; ++k) {
        Terms(order, (from[k].x - mx) / s, (from[k].y - my) / s, row);
        for (int t = 0; t < terms; ++t) {
            design(k, t) = row[t];
        }
        rhs(k, 0) = to[k].x;
        rhs(k, 1) = to[k].y;
    }
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
    // Pivots below this share of the largest count as zero, so nearly dependent terms are refused
    // rather than solved into huge coefficients.
    qr.setThreshold(1e-10);
    if (qr.rank() < terms) {
        return std::nullopt;
    }
    Eigen::MatrixXd solution = qr.solve(rhs);
    Polynomial result;
    result.order = order;
    result.x = Expand(order, solution.col(0), mx, my, s);
    result.y = Expand(order, solution.col(1), mx, my, s);
    return result;
}

Point EvaluatePolynomial(const Polynomial& polynomial, Point p)
{
    // Ten terms are enough for order 3, the highest that FitPolynomial accepts.
    double terms[10];
    Terms(polynomial.order, p.x, p.y, terms);
    Point out;
    for (int t = 0; t < PolynomialTermCount(polynomial.order); ++t) {
        out.x += polynomial.x[t] * terms[t];
        out.y += polynomial.y[t] * terms[t];
    }
    return out;
}

} // namespace piecewise::kit
