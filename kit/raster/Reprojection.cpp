/*
 * Converts batches of points between two CRSs in place, with one transformation for each
 * direction, both made in the constructor so that a pair that cannot be joined fails there and not
 * in mid-warp. Run serves both directions and keeps its work arrays between calls, so even
 * opposite directions of one object must not run at the same time.
 */
#include "raster/Reprojection.h"

#include <cmath>
#include <new>

#include <cpl_error.h>

#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"

namespace piecewise::kit {

namespace {

OGRSpatialReference ReadWkt(const std::string& wkt, const char* which)
{
    OGRSpatialReference crs;
    if (crs.importFromWkt(wkt.c_str()) != OGRERR_NONE) {
        throw Error(std::string("cannot reproject: ") + which + " is not a CRS GDAL reads");
    }
    // Without this, a CRS such as EPSG:4326 takes latitude first, and the point (10, 50) would
    // mean 10 north, 50 east.
    crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return crs;
}

std::unique_ptr<OGRCoordinateTransformation> Between(const OGRSpatialReference& from, const OGRSpatialReference& to)
{
    std::unique_ptr<OGRCoordinateTransformation> made(OGRCreateCoordinateTransformation(&from, &to));
    if (!made) {
        throw Error("cannot reproject from " + std::string(from.GetName() ? from.GetName() : "the model's CRS") +
                    " to " + (to.GetName() ? to.GetName() : "the output's CRS") + ": " +
                    LastGdalError("PROJ finds no transformation between them"));
    }
    // A point outside the area of use fails on its own: the warper leaves it empty.
    made->SetEmitErrors(false);
    return made;
}

} // namespace

Reprojection::Reprojection(const std::string& modelWkt_, const std::string& outputWkt_)
    : modelWkt(modelWkt_)
    , outputWkt(outputWkt_)
{
    const OGRSpatialReference model = ReadWkt(modelWkt, "the model's CRS");
    const OGRSpatialReference output = ReadWkt(outputWkt, "the output's CRS");
    fromModel = Between(model, output);
    toModel = Between(output, model);
}

Reprojection::~Reprojection() = default;

std::unique_ptr<Reprojection> Reprojection::Clone() const
{
    // Everything is built again from the kept WKT, so the copy shares neither transformations nor
    // work arrays with this object.
    return std::make_unique<Reprojection>(modelWkt, outputWkt);
}

bool Reprojection::Run(OGRCoordinateTransformation& transformation, int count, double* points)
{
    if (count <= 0) {
        return true;
    }
    const size_t n = static_cast<size_t>(count);
    // The arrays are sized before points is touched, so a failure leaves the caller's positions as
    // they were.
    try {
        xs.resize(n);
        ys.resize(n);
        success.resize(n);
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "out of memory in a warp thread");
        return false;
    }
    // OGR wants x and y apart: x0, y0, x1, y1 becomes x0, x1 and y0, y1. Flags start as FALSE, so
    // a point counts as mapped only once Transform says so.
    for (size_t i = 0; i < n; ++i) {
        xs[i] = points[2 * i];
        ys[i] = points[2 * i + 1];
        success[i] = FALSE;
    }
    // The result says only whether some point failed: each point's own flag tells which.
    transformation.Transform(count, xs.data(), ys.data(), nullptr, nullptr, success.data());
    for (size_t i = 0; i < n; ++i) {
        // One bad coordinate makes both infinite, so no half-mapped point gets through.
        const bool mapped = success[i] && std::isfinite(xs[i]) && std::isfinite(ys[i]);
        points[2 * i] = mapped ? xs[i] : HUGE_VAL;
        points[2 * i + 1] = mapped ? ys[i] : HUGE_VAL;
    }
    return true;
}

} // namespace piecewise::kit
