/*
 * Turns the host's transforms and regions into plain texts, point lists and extents. The readers
 * tolerate null regions, and the extents grow point by point from an empty state.
 */
#include "model/ModelView.h"

#include "model/NoValuePiece.h"

#include <algorithm>

namespace piecewise::kit {

std::string XFormKindText(const jxfr_XForm* xform)
{
    int32_t steps = jxfr_XFormStepCount(xform);
    if (steps < 1) {
        return "empty";
    }
    // Asked before the no-value test, because InvertModel treats nearest-side as a kind of
    // no-value transform; the other order would hide it.
    if (IsNearestSideXForm(xform)) {
        return "nearest-side";
    }
    if (IsNoValueXForm(xform)) {
        return "none";
    }
    // An affine step followed by a polynomial of order 2 gives "affine+poly2".
    std::string text;
    for (int32_t s = 0; s < steps; ++s) {
        if (s > 0) {
            text += '+';
        }
        switch (jxfr_XFormStepKind(xform, s)) {
        case JXFR_STEP_AFFINE:
            text += "affine";
            break;
        case JXFR_STEP_PROJECTIVE:
            text += "projective";
            break;
        case JXFR_STEP_POLYNOMIAL:
            text += "poly" + std::to_string(jxfr_XFormStepOrder(xform, s));
            break;
        default:
            text += "unknown";
            break;
        }
    }
    return text;
}

std::vector<Point> RegionOutline(const Jmos_Region* region)
{
    std::vector<Point> outline;
    if (region == nullptr || region->polygonCount < 1 || region->polygons == nullptr) {
        return outline;
    }
    const Jmos_PolygonRecord& ring = region->polygons[0];
    // A negative count would turn into a huge size_t, hence the clamp to 0.
    outline.reserve(static_cast<size_t>(std::max(ring.count, 0)));
    for (int32_t k = 0; k < ring.count; ++k) {
        int32_t v = ring.items[k];
        // Indices outside the vertex array are skipped, so the outline can be shorter than the
        // record. Coordinates lie in pairs: vertex 3 is at 6 and 7.
        if (v >= 0 && v < region->vertexCount) {
            outline.push_back({region->vertices[2 * v], region->vertices[2 * v + 1]});
        }
    }
    return outline;
}

void Extent::Add(Point p)
{
    // The first point sets both bounds on each axis, so no starting value widens the extent: (5,
    // 2) then (3, 4) gives x 3 to 5 and y 2 to 4.
    if (empty) {
        minX = maxX = p.x;
        minY = maxY = p.y;
        empty = false;
        return;
    }
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
}

Extent RegionsExtent(const PiecewiseXForm& model, bool destination)
{
    Extent extent;
    for (int32_t i = 1; i < model.PieceCount(); ++i) {
        const Jmos_Region* region = destination ? model.PieceDestinationRegion(i) : model.PieceSourceRegion(i);
        if (region == nullptr) {
            continue;
        }
        // Goes over the region's stored vertices directly, not over its outline.
        for (int32_t v = 0; v < region->vertexCount; ++v) {
            extent.Add({region->vertices[2 * v], region->vertices[2 * v + 1]});
        }
    }
    return extent;
}

} // namespace piecewise::kit
