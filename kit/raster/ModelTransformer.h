// The model as a GDAL transformer: destination pixel -> map position (the destination's
// geotransform) -> inverted model -> source pixel, and the forward model the other way.
// Source pixel positions are the model's input plane: (0, 0) the top-left corner, y down, one
// unit per pixel, as GDAL counts pixel and line.
#ifndef PIECEWISE_KIT_MODELTRANSFORMER_H
#define PIECEWISE_KIT_MODELTRANSFORMER_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gdal_alg.h>

#include "piecewise/PiecewiseXForm.h"
#include "raster/Reprojection.h"
#include "raster/RowApproximation.h"

namespace piecewise::kit {

class GdalSession;
class HullTolerantMapping;

// One direction of the model, made once by the transformer and then only read, by every
// thread's clone at once: the model, its kept index, and whether piece 0 gives no value (then
// the kit's rule takes the points the class leaves without an image: within a hair of the hull,
// or any finite point for a nearest-side outside; else the class's images stand as they are).
struct SharedDirection {
    std::unique_ptr<PiecewiseXForm> owned; // the model when this direction owns it, else null
    const PiecewiseXForm* model;           // owned, or borrowed from whoever made the transformer
    std::unique_ptr<HullTolerantMapping> index;
    bool untaken = false;
    explicit SharedDirection(std::unique_ptr<PiecewiseXForm> taken); // not null
    explicit SharedDirection(const PiecewiseXForm& borrowed);
    ~SharedDirection();
    SharedDirection(const SharedDirection&) = delete;
    SharedDirection& operator=(const SharedDirection&) = delete;
};

// Both directions, held by a transformer and all its clones; gone with the last of them.
struct SharedModels {
    SharedDirection forward;
    SharedDirection inverse;
    template <typename Forward, typename Inverse>
    SharedModels(Forward&& forwardModel, Inverse&& inverseModel)
        : forward(std::forward<Forward>(forwardModel))
        , inverse(std::forward<Inverse>(inverseModel))
    {}
};

// One per thread: GDAL's warper clones it for each worker through the serializer. Clones share
// the origin's models and indexes and hold only their own scratch, so a thread costs next to
// nothing however many pieces the model has. The serialized node names the transformer it was
// made from by a token drawn for it, never by its address: a node read from a file names none.
struct ModelTransformer {
    GDALTransformerInfo info;       // first: GDAL reads the header through the argument pointer
    std::string token;              // the origin's: what clones copy from
    bool listed = false;            // this one is the origin, found by its token while it lives
    GdalSession* session = nullptr; // not owned: hears of failures on GDAL's threads, or null
    std::shared_ptr<const SharedModels> models;
    // Between the model's output CRS and the destination's, or none: the destination is in the model's.
    std::unique_ptr<Reprojection> reprojection;
    // Destination pixel/line to map position, and back; identity while the grid is chosen.
    std::array<double, 6> destination{0, 1, 0, 0, 0, 1};
    std::array<double, 6> destinationInverse{0, 1, 0, 0, 0, 1};
    std::vector<double> points;
    // The points of a call that go through an untaken rule: their places and positions.
    std::vector<int> untakenPlaces;
    std::vector<double> untakenPoints;
    // With a threshold above 0, this transformer's own approximating wrapper over its exact
    // mapping: each thread's clone has its own, so GDAL never clones the wrapper.
    double errorThreshold = 0;
    void* approximate = nullptr;
    RowApproximation rows; // the row runs the warp kernel asks for, approximated here instead
    ModelTransformer() = default;
    ~ModelTransformer();
    ModelTransformer(const ModelTransformer&) = delete;
    ModelTransformer& operator=(const ModelTransformer&) = delete;
};

// What one worker thread's clone holds beyond the shared models: its scratch for the longest
// runs the warper asks for, and the rows it keeps ahead.
constexpr uint64_t kThreadStateBytes = uint64_t{4} << 20;

// A transformer over one copy of both models that GDAL's warper may clone while it lives. Its
// failures, on whichever thread, reach `session` when one is given (it must outlive the
// transformer). Throws Error when memory is short.
std::unique_ptr<ModelTransformer> MakeModelTransformer(const PiecewiseXForm& forward, const PiecewiseXForm& inverse,
                                                       GdalSession* session = nullptr);
// The same without copying either model: the forward model is borrowed, and must outlive the
// transformer and every clone GDAL makes of it (a warp's do not outlive its run); the inverse
// (not null) is taken.
std::unique_ptr<ModelTransformer> MakeBorrowingModelTransformer(const PiecewiseXForm& forward,
                                                                std::unique_ptr<PiecewiseXForm> inverse,
                                                                GdalSession* session = nullptr);

// Destination pixels map to source pixels within `pixels` of the exact positions (0: exact).
// Throws Error when GDAL cannot make the approximation.
void SetErrorThreshold(ModelTransformer& transformer, double pixels);

// Sets where destination pixels lie. Throws Error when the geotransform cannot be inverted.
void SetDestinationGeoTransform(ModelTransformer& transformer, const double* geoTransform);

int TransformThroughModel(void* argument, int destinationToSource, int count, double* x, double* y, double* z,
                          int* success);

} // namespace piecewise::kit

#endif
