// The reprojection stage of a warp whose output is in another CRS than the model's: positions
// between the model's output CRS and the output's, through PROJ's best transformation between
// them, both in GIS axis order (x east, y north; longitude first) as rasters hold them.
#ifndef PIECEWISE_KIT_REPROJECTION_H
#define PIECEWISE_KIT_REPROJECTION_H

#include <memory>
#include <string>
#include <vector>

#include <ogr_spatialref.h>

namespace piecewise::kit {

// One per thread, as the model transformer that holds it: PROJ's objects are not shared.
class Reprojection {
public:
    // Throws Error when either is no CRS or no transformation joins them.
    Reprojection(const std::string& modelWkt, const std::string& outputWkt);
    ~Reprojection();
    Reprojection(const Reprojection&) = delete;
    Reprojection& operator=(const Reprojection&) = delete;

    // A stage of its own over the same CRSs, for another thread. Throws Error.
    std::unique_ptr<Reprojection> Clone() const;

    // count interleaved (x, y) pairs in place; a point PROJ cannot map becomes infinite. False,
    // with GDAL's error set, when memory is short.
    bool ToModel(int count, double* points) { return Run(*toModel, count, points); }
    bool FromModel(int count, double* points) { return Run(*fromModel, count, points); }

private:
    bool Run(OGRCoordinateTransformation& transformation, int count, double* points);

    std::string modelWkt;
    std::string outputWkt;
    std::unique_ptr<OGRCoordinateTransformation> toModel;
    std::unique_ptr<OGRCoordinateTransformation> fromModel;
    std::vector<double> xs, ys;
    std::vector<int> success;
};

} // namespace piecewise::kit

#endif
