#include "raster/SourceBounds.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <cpl_string.h>

namespace piecewise::kit {

namespace {

// Interior points this far apart, at least this many a side, and at most this many a side (a
// whole grid's box, for its kernel scale, needs no finer grid than a window's).
constexpr int32_t kInteriorSpacing = 32;
constexpr int32_t kInteriorPerSide = 8;
constexpr int32_t kInteriorMostPerSide = 256;

// Every edge pixel of GDAL's chunks up to this size; beyond, a sample every few pixels.
constexpr int32_t kMostSampleSteps = 1024;

// The kernel's reach in source pixels at scale 1, as GDAL's warper sizes its filters, one more
// for the pixel a position rounds into.
double KernelRadius(GDALResampleAlg kernel)
{
    switch (kernel) {
    case GRA_Cubic:
    case GRA_CubicSpline:
        return 2;
    case GRA_Lanczos:
        return 3;
    default:
        return 1;
    }
}

// Maps the points exactly, whatever threshold the transformer was last given.
void MapExactly(ModelTransformer& transformer, std::vector<double>& x, std::vector<double>& y, std::vector<int>& ok)
{
    const double threshold = transformer.errorThreshold;
    if (threshold > 0) {
        SetErrorThreshold(transformer, 0);
    }
    std::vector<double> z(x.size(), 0.0);
    ok.assign(x.size(), FALSE);
    TransformThroughModel(&transformer, TRUE, static_cast<int>(x.size()), x.data(), y.data(), z.data(), ok.data());
    if (threshold > 0) {
        SetErrorThreshold(transformer, threshold);
    }
}

void Widen(std::optional<SourceBox>& box, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    if (!box) {
        box = SourceBox{x, y, x, y};
        return;
    }
    box->minX = std::min(box->minX, x);
    box->maxX = std::max(box->maxX, x);
    box->minY = std::min(box->minY, y);
    box->maxY = std::max(box->maxY, y);
}

// One batch of points through the transformer, widening the box by those that map.
void WidenBy(ModelTransformer& transformer, std::vector<double>& x, std::vector<double>& y,
             std::optional<SourceBox>& box)
{
    if (x.empty()) {
        return;
    }
    std::vector<int> ok;
    MapExactly(transformer, x, y, ok);
    for (size_t i = 0; i < x.size(); ++i) {
        if (ok[i]) {
            Widen(box, x[i], y[i]);
        }
    }
    x.clear();
    y.clear();
}

// The grid's pixel corners on a lattice all map, and within a hundredth of a source pixel of the
// affine through three of its corners.
bool MapsAffinely(ModelTransformer& transformer, int32_t gridWidth, int32_t gridHeight)
{
    constexpr int kSteps = 32;
    std::vector<double> x, y;
    for (int j = 0; j <= kSteps; ++j) {
        for (int i = 0; i <= kSteps; ++i) {
            x.push_back(static_cast<double>(gridWidth) * i / kSteps);
            y.push_back(static_cast<double>(gridHeight) * j / kSteps);
        }
    }
    std::vector<int> ok;
    MapExactly(transformer, x, y, ok);
    if (std::find(ok.begin(), ok.end(), FALSE) != ok.end()) {
        return false;
    }
    const size_t right = kSteps, below = static_cast<size_t>(kSteps) * (kSteps + 1);
    for (int j = 0; j <= kSteps; ++j) {
        for (int i = 0; i <= kSteps; ++i) {
            const size_t k = static_cast<size_t>(j) * (kSteps + 1) + i;
            const double u = static_cast<double>(i) / kSteps, v = static_cast<double>(j) / kSteps;
            const double ax = x[0] + u * (x[right] - x[0]) + v * (x[below] - x[0]);
            const double ay = y[0] + u * (y[right] - y[0]) + v * (y[below] - y[0]);
            if (!(std::fabs(x[k] - ax) <= 0.01 && std::fabs(y[k] - ay) <= 0.01)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::optional<SourceBox> SourceBoxOf(ModelTransformer& transformer, const PixelBox& window)
{
    std::optional<SourceBox> box;
    std::vector<double> x, y;
    const double left = window.column, top = window.row;
    const double right = left + window.columns, bottom = top + window.rows;
    // Each edge a row or a column of its own, so that the rows go the transformer's row path.
    for (double edgeY : {top, bottom}) {
        for (int32_t c = 0; c <= window.columns; ++c) {
            x.push_back(left + c);
            y.push_back(edgeY);
        }
        WidenBy(transformer, x, y, box);
    }
    for (double edgeX : {left, right}) {
        for (int32_t r = 0; r <= window.rows; ++r) {
            x.push_back(edgeX);
            y.push_back(top + r);
        }
        WidenBy(transformer, x, y, box);
    }
    auto step = [](int32_t pixels) {
        return std::max({1, std::min(kInteriorSpacing, pixels / kInteriorPerSide), pixels / kInteriorMostPerSide});
    };
    const int32_t stepX = step(window.columns), stepY = step(window.rows);
    for (int32_t r = 0; r < window.rows; r += stepY) { // a row at a time: the memory stays that of one
        for (int32_t c = 0; c < window.columns; c += stepX) {
            x.push_back(left + c + 0.5);
            y.push_back(top + r + 0.5);
        }
        WidenBy(transformer, x, y, box);
    }
    return box;
}

KernelScale WholeGridKernelScale(ModelTransformer& transformer, int32_t gridWidth, int32_t gridHeight,
                                 int32_t sourceWidth, int32_t sourceHeight)
{
    KernelScale scale;
    const std::optional<SourceBox> box = SourceBoxOf(transformer, PixelBox{0, 0, gridWidth, gridHeight});
    if (!box) {
        return scale;
    }
    const double covered = std::min(box->maxX, static_cast<double>(sourceWidth)) - std::max(box->minX, 0.0);
    const double coveredRows = std::min(box->maxY, static_cast<double>(sourceHeight)) - std::max(box->minY, 0.0);
    if (covered > 0 && coveredRows > 0) {
        scale.x = gridWidth / covered;
        scale.y = gridHeight / coveredRows;
    }
    return scale;
}

void SetWholeGridOptions(char**& warpOptions, ModelTransformer& transformer, const KernelScale& scale,
                         int32_t gridWidth, int32_t gridHeight)
{
    warpOptions = CSLSetNameValue(warpOptions, "XSCALE", CPLSPrintf("%.17g", scale.x));
    warpOptions = CSLSetNameValue(warpOptions, "YSCALE", CPLSPrintf("%.17g", scale.y));
    if (MapsAffinely(transformer, gridWidth, gridHeight)) {
        return;
    }
    // GDAL samples a grid of steps x steps instead when any edge point fails: bounded here.
    const int64_t steps = int64_t{std::min(std::max(gridWidth, gridHeight), kMostSampleSteps)} + 1;
    warpOptions = CSLSetNameValue(warpOptions, "SAMPLE_STEPS", std::to_string(steps).c_str());
}

std::optional<PixelBox> SourceWindowOf(ModelTransformer& transformer, const PixelBox& window, GDALResampleAlg kernel,
                                       const KernelScale& scale, int32_t sourceWidth, int32_t sourceHeight)
{
    const std::optional<SourceBox> box = SourceBoxOf(transformer, window);
    if (!box) {
        return std::nullopt;
    }
    const double reachX = std::ceil(KernelRadius(kernel) / std::min(scale.x, 1.0)) + 1;
    const double reachY = std::ceil(KernelRadius(kernel) / std::min(scale.y, 1.0)) + 1;
    const double minX = std::max(std::floor(box->minX) - reachX, 0.0);
    const double minY = std::max(std::floor(box->minY) - reachY, 0.0);
    const double maxX = std::min(std::ceil(box->maxX) + reachX, static_cast<double>(sourceWidth));
    const double maxY = std::min(std::ceil(box->maxY) + reachY, static_cast<double>(sourceHeight));
    if (!(maxX > minX) || !(maxY > minY)) {
        return std::nullopt;
    }
    return PixelBox{static_cast<int32_t>(minX), static_cast<int32_t>(minY), static_cast<int32_t>(maxX - minX),
                    static_cast<int32_t>(maxY - minY)};
}

} // namespace piecewise::kit
