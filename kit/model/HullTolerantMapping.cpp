#include "model/HullTolerantMapping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <utility>

#include "fit/OutsidePieces.h"
#include "host/HostHandles.h"
#include "host/HostReport.h"
#include "model/ModelCopy.h"
#include "model/ModelView.h"
#include "model/NearestSide.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

constexpr double kReach = 1e-9;

double SegmentDistance(Point p, Point a, Point b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    double s = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + s * dx), p.y - (a.y + s * dy));
}

// Maps the points through the one transform, in place.
void MapThrough(const jxfr_XForm* xform, std::vector<double>& xy, const std::string& failure)
{
    if (xy.empty()) {
        return;
    }
    jxfr_XForm* pieces[1] = {const_cast<jxfr_XForm*>(xform)};
    Jmos_Region* regions[1] = {nullptr};
    PiecewiseXForm single(1, pieces, regions, regions);
    if (single.PieceCount() != 1) {
        throw Error(failure + ": out of memory");
    }
    Jerr_ErrorReport* report = nullptr;
    single.Transform(static_cast<int32_t>(xy.size() / 2), xy.data(), nullptr, &report);
    ThrowIfReport(report, failure);
}

} // namespace

HullTolerantMapping::HullTolerantMapping(const PiecewiseXForm& mapped, std::string failureMessage)
    : model(mapped)
    , failure(std::move(failureMessage))
{
    const int32_t count = model.PieceCount();
    Extent extent = RegionsExtent(model, false);
    if (count < 2 || extent.empty) {
        return;
    }
    double largest =
        std::max({std::fabs(extent.minX), std::fabs(extent.maxX), std::fabs(extent.minY), std::fabs(extent.maxY)});
    reach =
        std::max(kReach * std::hypot(extent.maxX - extent.minX, extent.maxY - extent.minY), 64 * DBL_EPSILON * largest);

    if (IsNearestSideXForm(model.PieceXForm(0))) {
        nearestSide = std::make_unique<NearestSideLocator>(model);
    }
    if (IsNoValueXForm(model.PieceXForm(0))) {
        marking = &model;
    } else {
        Jerr_ErrorReport* report = nullptr;
        XFormHandle noValue(CreateNoValueXForm(&report));
        ThrowIfReport(report, "cannot prepare the model");
        markingCopy = CopyWithPieceZero(model, noValue.get());
        marking = markingCopy.get();
    }

    outlines.resize(count);
    for (int32_t i = 1; i < count; ++i) {
        outlines[i] = RegionOutline(model.PieceSourceRegion(i));
    }
    double width = extent.maxX - extent.minX + 2 * reach, height = extent.maxY - extent.minY + 2 * reach;
    double side = std::sqrt(width * height / count);
    if (!(side > 0) || !std::isfinite(side)) {
        side = std::max({width, height, 1.0});
    }
    columns = static_cast<int32_t>(std::clamp(std::ceil(width / side), 1.0, 2048.0));
    rows = static_cast<int32_t>(std::clamp(std::ceil(height / side), 1.0, 2048.0));
    minX = extent.minX - reach;
    minY = extent.minY - reach;
    cellWidth = width / columns;
    cellHeight = height / rows;
    cells.resize(static_cast<size_t>(columns) * rows);
    for (int32_t i = 1; i < count; ++i) {
        if (outlines[i].empty()) {
            continue;
        }
        Extent box;
        for (const Point& p : outlines[i]) {
            box.Add(p);
        }
        auto column = [&](double x) {
            return std::clamp(static_cast<int32_t>((x - minX) / cellWidth), 0, columns - 1);
        };
        auto row = [&](double y) { return std::clamp(static_cast<int32_t>((y - minY) / cellHeight), 0, rows - 1); };
        if (!std::isfinite(box.minX + box.maxX + box.minY + box.maxY)) {
            continue;
        }
        for (int32_t r = row(box.minY - reach); r <= row(box.maxY + reach); ++r) {
            for (int32_t c = column(box.minX - reach); c <= column(box.maxX + reach); ++c) {
                cells[static_cast<size_t>(r) * columns + c].push_back(i);
            }
        }
    }
}

HullTolerantMapping::~HullTolerantMapping() = default;

int32_t HullTolerantMapping::NearPiece(Point p) const
{
    double u = (p.x - minX) / cellWidth, v = (p.y - minY) / cellHeight;
    if (!(u >= 0 && v >= 0 && u < columns && v < rows)) {
        return 0;
    }
    const std::vector<int32_t>& candidates = cells[static_cast<size_t>(v) * columns + static_cast<size_t>(u)];
    int32_t nearest = 0;
    double best = reach;
    for (int32_t i : candidates) {
        const std::vector<Point>& ring = outlines[i];
        for (size_t k = 0; k < ring.size(); ++k) {
            double d = SegmentDistance(p, ring[k], ring[(k + 1) % ring.size()]);
            if (d <= best) {
                best = d;
                nearest = i;
            }
        }
    }
    return nearest;
}

void HullTolerantMapping::Map(int32_t n, double* xy) const
{
    if (n <= 0) {
        return;
    }
    Jerr_ErrorReport* report = nullptr;
    if (!marking) {
        model.Transform(n, xy, nullptr, &report);
        ThrowIfReport(report, failure);
        return;
    }
    std::vector<double> input(xy, xy + 2 * static_cast<size_t>(n));
    marking->Transform(n, xy, nullptr, &report);
    ThrowIfReport(report, failure);
    // The points that no region took, by the piece that will map them.
    std::map<int32_t, std::vector<int32_t>> left;
    for (int32_t j = 0; j < n; ++j) {
        if (!std::isnan(xy[2 * j]) && !std::isnan(xy[2 * j + 1])) {
            continue;
        }
        Point p{input[2 * j], input[2 * j + 1]};
        int32_t piece = std::isfinite(p.x) && std::isfinite(p.y) ? NearPiece(p) : 0;
        left[piece == 0 && nearestSide ? nearestSide->PieceFor(p) : piece].push_back(j);
    }
    for (const auto& [piece, points] : left) {
        std::vector<double> batch;
        batch.reserve(2 * points.size());
        for (int32_t j : points) {
            batch.insert(batch.end(), {input[2 * j], input[2 * j + 1]});
        }
        MapThrough(model.PieceXForm(piece), batch, failure);
        for (size_t k = 0; k < points.size(); ++k) {
            xy[2 * points[k]] = batch[2 * k];
            xy[2 * points[k] + 1] = batch[2 * k + 1];
        }
    }
}

} // namespace piecewise::kit
