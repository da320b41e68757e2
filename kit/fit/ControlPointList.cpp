/*
 * Reduces a list of control points in place before a fit: coordinates must be finite, exact
 * repeats of a pair are dropped, and a source point with two targets stops the work. Errors name
 * the line of a pair, so pairs and lines must run in parallel. The kept pairs are gathered in a
 * second list that replaces the first at the very end, so an error leaves the caller's points as
 * they were.
 */
#include "fit/ControlPointList.h"

#include <cmath>
#include <map>
#include <utility>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"
#include "text/CountText.h"

namespace piecewise::kit {

namespace {

std::string Where(const std::string& label, int64_t line)
{
    return label + " line " + std::to_string(line);
}

// A NaN would pass for a repeat or an overflow further on.
void RequireFinite(const ControlPoints& points, const std::string& label)
{
    for (size_t i = 0; i < points.pairs.size(); ++i) {
        const PointPair& p = points.pairs[i];
        if (std::isfinite(p.source.x) && std::isfinite(p.source.y) && std::isfinite(p.target.x) &&
            std::isfinite(p.target.y)) {
            continue;
        }
        throw Error(Where(label, points.lines[i]) + ": expected \"x y X Y\" with four numbers, got \"" +
                    ShortestText(p.source.x) + " " + ShortestText(p.source.y) + " " + ShortestText(p.target.x) + " " +
                    ShortestText(p.target.y) + "\"");
    }
}

} // namespace

void RemoveRepeatedPoints(ControlPoints& points, const std::string& label)
{
    RequireFinite(points, label);
    std::map<std::pair<double, double>, size_t> seen;
    ControlPoints kept;
    kept.notes = points.notes;
    int64_t repeats = 0;
    for (size_t i = 0; i < points.pairs.size(); ++i) {
        const PointPair& p = points.pairs[i];
        // The map holds the position in kept, not in points: for the pairs A, A, B it stores 1 for
        // B. So it->second fits kept.pairs and kept.lines alike.
        auto [it, inserted] = seen.emplace(std::make_pair(p.source.x, p.source.y), kept.pairs.size());
        if (!inserted) {
            const PointPair& first = kept.pairs[it->second];
            // Compared exactly, without a tolerance: 1 2 10 20 given twice is a repeat, but 1 2 10
            // 20 and 1 2 10 20.5 conflict.
            if (first.target.x != p.target.x || first.target.y != p.target.y) {
                throw Error(Where(label, points.lines[i]) + ": source point " + ShortestText(p.source.x) + " " +
                            ShortestText(p.source.y) + " repeats line " + std::to_string(kept.lines[it->second]) +
                            " with a different target");
            }
            ++repeats;
            continue;
        }
        kept.pairs.push_back(p);
        kept.lines.push_back(points.lines[i]);
    }
    if (repeats > 0) {
        kept.notes.push_back(Counted(repeats, "repeated control point", "repeated control points") + " skipped");
    }
    points = std::move(kept);
}

} // namespace piecewise::kit
