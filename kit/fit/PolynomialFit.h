// Least squares polynomial fits of order 1 to 3 between two point lists.
#ifndef PIECEWISE_KIT_POLYNOMIALFIT_H
#define PIECEWISE_KIT_POLYNOMIALFIT_H

#include <optional>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

// Coefficients in the transform service's term order (1, x, y, x^2, xy, y^2, x^3, x^2 y, x y^2, y^3),
// (order+1)(order+2)/2 per axis.
struct Polynomial {
    int order = 1;
    std::vector<double> x;
    std::vector<double> y;
};

int PolynomialTermCount(int order);

// The fit that maps `from` onto `to` with the least sum of squared distances, or nothing when
// the points do not determine it (too few, or all on one line or conic). Solved on centred and
// scaled coordinates, so that map coordinates in the millions stay well conditioned.
std::optional<Polynomial> FitPolynomial(int order, const std::vector<Point>& from, const std::vector<Point>& to);

Point EvaluatePolynomial(const Polynomial& polynomial, Point p);

} // namespace piecewise::kit

#endif
