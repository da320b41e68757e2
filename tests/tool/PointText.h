// Reading the tool's "X Y [rest]" output back into numbers in the tool's tests.
#ifndef PWTEST_POINTTEXT_H
#define PWTEST_POINTTEXT_H

#include <sstream>
#include <string>
#include <vector>

#include "piecewise/kit/Geometry.h"

namespace tooltest {

// The first two numbers of every line.
inline std::vector<piecewise::kit::Point> ReadPoints(const std::string& text)
{
    std::vector<piecewise::kit::Point> points;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        piecewise::kit::Point p;
        if (fields >> p.x >> p.y) {
            points.push_back(p);
        }
    }
    return points;
}

inline std::string PointLines(const std::vector<piecewise::kit::Point>& points)
{
    std::ostringstream out;
    out.precision(17);
    for (const piecewise::kit::Point& p : points) {
        out << p.x << " " << p.y << "\n";
    }
    return out.str();
}

} // namespace tooltest

#endif
