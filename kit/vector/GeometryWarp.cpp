/*
 * Maps an OGR geometry through a SegmentSplitter, which may add points where a segment has to be
 * split. WarpGeometry first makes curves into lines, WarpLinear takes the geometry apart by type
 * and calls itself for the parts of a collection, and WarpCurve maps the single lines and rings.
 * When the splitter cannot map a path, a null pointer is handed up through these calls, so one
 * failing part leaves the whole geometry unmapped. A type or a part that cannot be handled throws
 * Error instead.
 */
#include "vector/GeometryWarp.h"

#include <cmath>
#include <string>
#include <vector>

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

// A line or ring through the splitter, Z and M interpolated along each input segment.
std::unique_ptr<OGRSimpleCurve> WarpCurve(const SegmentSplitter& splitter, const OGRSimpleCurve& curve, bool ring)
{
    const int count = curve.getNumPoints();
    int n = count;
    // A ring's closing point is its first again; the splitter takes rings without it.
    if (ring && n > 1 && curve.getX(0) == curve.getX(n - 1) && curve.getY(0) == curve.getY(n - 1)) {
        // A square ring stored as 5 points goes to the splitter as 4.
        --n;
    }
    std::vector<Point> path(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        path[static_cast<size_t>(i)] = {curve.getX(i), curve.getY(i)};
    }
    std::vector<Point> image;
    // For each output point, its position along the input counted in segments: 2.25 is a quarter
    // of the way from point 2 to point 3.
    std::vector<double> along;
    // True only when a closing point was taken off above. A ring that arrives open is mapped as an
    // open path and stays open.
    const bool closed = ring && n != count;
    if (!splitter.MapPath(path, closed, image, &along)) {
        return nullptr;
    }
    std::unique_ptr<OGRSimpleCurve> out;
    if (ring) {
        out = std::make_unique<OGRLinearRing>();
    } else {
        out = std::make_unique<OGRLineString>();
    }
    const bool hasZ = curve.Is3D() != 0;
    const bool hasM = curve.IsMeasured() != 0;
    out->set3D(hasZ ? TRUE : FALSE);
    out->setMeasured(hasM ? TRUE : FALSE);
    const int total = static_cast<int>(image.size()) + (closed ? 1 : 0);
    // FALSE leaves the new points unset, so the code below has to fill every one, including the
    // closing point when there is one.
    out->setNumPoints(total, FALSE);
    // Interpolates Z or M at such a position. The modulo handles a ring's last segment: with n =
    // 4, position 3.5 is the mean of points 3 and 0. A whole position returns the input value
    // itself, with no arithmetic that could alter it.
    auto valueAt = [&](double position, auto get) {
        const double floor = std::floor(position);
        const int i = static_cast<int>(floor);
        const double t = position - floor;
        if (t == 0 || n < 2) {
            return get(i % n);
        }
        return (1 - t) * get(i % n) + t * get((i + 1) % n);
    };
    auto z = [&](int i) { return curve.getZ(i); };
    auto m = [&](int i) { return curve.getM(i); };
    for (size_t k = 0; k < image.size(); ++k) {
        const int at = static_cast<int>(k);
        // OGR's setters add the dimension they are given, so each case needs its own call: passing
        // a Z to a line without one would make it 3D.
        if (hasZ && hasM) {
            out->setPoint(at, image[k].x, image[k].y, valueAt(along[k], z), valueAt(along[k], m));
        } else if (hasZ) {
            out->setPoint(at, image[k].x, image[k].y, valueAt(along[k], z));
        } else if (hasM) {
            out->setPointM(at, image[k].x, image[k].y, valueAt(along[k], m));
        } else {
            out->setPoint(at, image[k].x, image[k].y);
        }
    }
    // Puts back the closing point as an exact copy of the first, so the ring closes without
    // rounding differences. Z and M come from the first input point too; those of the input's own
    // closing point are not used.
    if (closed) {
        if (hasZ && hasM) {
            out->setPoint(total - 1, image[0].x, image[0].y, curve.getZ(0), curve.getM(0));
        } else if (hasZ) {
            out->setPoint(total - 1, image[0].x, image[0].y, curve.getZ(0));
        } else if (hasM) {
            out->setPointM(total - 1, image[0].x, image[0].y, curve.getM(0));
        } else {
            out->setPoint(total - 1, image[0].x, image[0].y);
        }
    }
    return out;
}

// Expects a geometry without curve types, which WarpGeometry sees to. Returns null when any path
// in it cannot be mapped.
std::unique_ptr<OGRGeometry> WarpLinear(const SegmentSplitter& splitter, const OGRGeometry& geometry)
{
    // Flattening strips the Z and M variants from the type, so each case covers all of them and
    // has to carry the dimensions over itself.
    const OGRwkbGeometryType flat = wkbFlatten(geometry.getGeometryType());
    switch (flat) {
    case wkbPoint: {
        const OGRPoint& point = *geometry.toPoint();
        // The clone keeps Z and M, and only X and Y are replaced. An empty point has no position
        // to map and goes out as it came.
        auto out = std::unique_ptr<OGRPoint>(point.clone());
        if (!point.IsEmpty()) {
            Point p{point.getX(), point.getY()};
            std::vector<Point> image;
            if (!splitter.MapPath({&p, 1}, false, image)) {
                return nullptr;
            }
            out->setX(image[0].x);
            out->setY(image[0].y);
        }
        return out;
    }
    case wkbLineString: {
        return WarpCurve(splitter, *geometry.toLineString(), false);
    }
    case wkbPolygon:
    case wkbTriangle: {
        const OGRPolygon& polygon = *geometry.toPolygon();
        std::unique_ptr<OGRPolygon> out(flat == wkbTriangle ? new OGRTriangle() : new OGRPolygon());
        out->set3D(polygon.Is3D());
        out->setMeasured(polygon.IsMeasured());
        for (const OGRLinearRing* ring : polygon) {
            std::unique_ptr<OGRSimpleCurve> mapped = WarpCurve(splitter, *ring, true);
            if (!mapped) {
                return nullptr;
            }
            // An unsplit triangle has 4 points, its three corners and the closing one. Returning
            // from inside the loop loses nothing, as a triangle has a single ring.
            if (flat == wkbTriangle && mapped->getNumPoints() != 4) {
                // A triangle split at a boundary has more than three corners: it goes out as a polygon.
                std::unique_ptr<OGRPolygon> plain(new OGRPolygon());
                plain->set3D(polygon.Is3D());
                plain->setMeasured(polygon.IsMeasured());
                plain->addRingDirectly(static_cast<OGRLinearRing*>(mapped.release()));
                return plain;
            }
            // The cast holds because WarpCurve makes an OGRLinearRing when its ring argument is
            // true. The polygon takes over ownership.
            out->addRingDirectly(static_cast<OGRLinearRing*>(mapped.release()));
        }
        return out;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection: {
        const OGRGeometryCollection& collection = *geometry.toGeometryCollection();
        // Created from the flattened type, so it starts in 2D and is given its dimensions below.
        std::unique_ptr<OGRGeometryCollection> out(
            static_cast<OGRGeometryCollection*>(OGRGeometryFactory::createGeometry(flat)));
        out->set3D(collection.Is3D());
        out->setMeasured(collection.IsMeasured());
        for (const OGRGeometry* part : collection) {
            std::unique_ptr<OGRGeometry> mapped = WarpLinear(splitter, *part);
            if (!mapped) {
                return nullptr;
            }
            // The part is released only after the collection has accepted it. If it is refused,
            // mapped still owns it and frees it as the error is thrown.
            if (out->addGeometryDirectly(mapped.get()) != OGRERR_NONE) {
                throw Error(std::string("a ") + OGRGeometryTypeToName(geometry.getGeometryType()) +
                            " whose part does not fit it after the mapping");
            }
            mapped.release();
        }
        return out;
    }
    case wkbPolyhedralSurface:
    case wkbTIN: {
        const OGRPolyhedralSurface& surface = *geometry.toPolyhedralSurface();
        std::unique_ptr<OGRMultiPolygon> out(new OGRMultiPolygon());
        out->set3D(surface.Is3D());
        out->setMeasured(surface.IsMeasured());
        for (const OGRPolygon* part : surface) {
            std::unique_ptr<OGRGeometry> mapped = WarpLinear(splitter, *part);
            if (!mapped) {
                return nullptr;
            }
            out->addGeometryDirectly(mapped.release());
        }
        return out;
    }
    default:
        throw Error(std::string("a geometry of type ") + OGRGeometryTypeToName(geometry.getGeometryType()) +
                    " is not mapped");
    }
}

} // namespace

// The result's geometry is null when it could not be mapped; linearised may be set even then, so
// check the geometry first.
GeometryWarpResult WarpGeometry(const SegmentSplitter& splitter, const OGRGeometry& geometry)
{
    GeometryWarpResult result;
    // A curve type holds lines only at times (a curve polygon of straight rings); it goes out
    // linear all the same, and counts as made into lines only when it had arcs.
    if (OGR_GT_IsNonLinear(geometry.getGeometryType()) || geometry.hasCurveGeometry(FALSE)) {
        std::unique_ptr<OGRGeometry> linear(geometry.getLinearGeometry());
        if (!linear) {
            throw Error("a curve that cannot be made into lines");
        }
        // Asked of the original, since the linear copy no longer has any arcs to find.
        result.linearised = geometry.hasCurveGeometry(TRUE) != 0;
        result.geometry = WarpLinear(splitter, *linear);
    } else {
        result.geometry = WarpLinear(splitter, geometry);
    }
    return result;
}

} // namespace piecewise::kit
