// The least squares projective transform (a homography: the plane seen from another point of
// view) between two point lists.
#ifndef PIECEWISE_KIT_PROJECTIVEFIT_H
#define PIECEWISE_KIT_PROJECTIVEFIT_H

#include <array>
#include <optional>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace piecewise::kit {

// h as the transform service takes it (w = h6 x + h7 y + h8, X = (h0 x + h1 y + h2) / w,
// Y = (h3 x + h4 y + h5) / w), scaled so that h8 is 1 where it can be: exact through four points
// no three of which lie on a line, and for more the least sum of squared distances from `to`
// (the algebraic solution on normalised coordinates, refined by Levenberg-Marquardt). Nothing
// when the points do not determine it.
std::optional<std::array<double, 9>> FitProjective(const std::vector<Point>& from, const std::vector<Point>& to);

Point ApplyProjective(const std::array<double, 9>& h, Point p);

} // namespace piecewise::kit

#endif
