#include "raster/ModelTransformer.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <cpl_error.h>
#include <cpl_minixml.h>
#include <gdal_alg_priv.h>

#include "host/HostReport.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

constexpr const char* kClassName = "PiecewiseModelTransformer";

int TransformExactly(void* argument, int destinationToSource, int count, double* x, double* y, double* z, int* success);

void Cleanup(void* argument)
{
    delete static_cast<ModelTransformer*>(argument);
}

// Only within this process: the node names the transformer the clone copies from.
CPLXMLNode* Serialize(void* argument)
{
    const ModelTransformer* self = static_cast<ModelTransformer*>(argument);
    const ModelTransformer* origin = self->origin != nullptr ? self->origin : self;
    CPLXMLNode* node = CPLCreateXMLNode(nullptr, CXT_Element, kClassName);
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIuPTR, reinterpret_cast<uintptr_t>(origin));
    CPLCreateXMLElementAndValue(node, "Origin", text);
    return node;
}

ModelTransformer* NewTransformer(const PiecewiseXForm& forward, const PiecewiseXForm& inverse)
{
    auto made = std::make_unique<ModelTransformer>();
    std::memcpy(made->info.abySignature, GDAL_GTI2_SIGNATURE, strlen(GDAL_GTI2_SIGNATURE));
    made->info.pszClassName = kClassName;
    made->info.pfnTransform = TransformThroughModel;
    made->info.pfnCleanup = Cleanup;
    made->info.pfnSerialize = Serialize;
    made->info.pfnCreateSimilar = nullptr;
    made->forward.reset(forward.Clone());
    made->inverse.reset(inverse.Clone());
    if (!made->forward || !made->inverse || made->forward->PieceCount() != forward.PieceCount() ||
        made->inverse->PieceCount() != inverse.PieceCount()) {
        return nullptr;
    }
    return made.release();
}

void* Deserialize(CPLXMLNode* node)
{
    const char* text = CPLGetXMLValue(node, "Origin", nullptr);
    if (text == nullptr) {
        CPLError(CE_Failure, CPLE_AppDefined, "model transformer without its origin");
        return nullptr;
    }
    const auto* origin =
        reinterpret_cast<const ModelTransformer*>(static_cast<uintptr_t>(std::strtoull(text, nullptr, 10)));
    try {
        ModelTransformer* clone = NewTransformer(*origin->forward, *origin->inverse);
        if (clone == nullptr) {
            CPLError(CE_Failure, CPLE_OutOfMemory, "cannot copy the model for a warp thread: out of memory");
            return nullptr;
        }
        std::unique_ptr<ModelTransformer> owned(clone);
        owned->origin = origin;
        owned->destination = origin->destination;
        owned->destinationInverse = origin->destinationInverse;
        if (origin->reprojection) {
            owned->reprojection = origin->reprojection->Clone();
        }
        SetErrorThreshold(*owned, origin->errorThreshold);
        return owned.release();
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "cannot copy the model for a warp thread: out of memory");
        return nullptr;
    } catch (const Error& e) {
        CPLError(CE_Failure, CPLE_AppDefined, "%s", e.what());
        return nullptr;
    }
}

// Failing the call makes the warper stop with the message as its error.
int Fail(Jerr_ErrorReport* report)
{
    std::string text = ReportText(report);
    jerr_DeleteErrorReportEx(&report);
    CPLError(CE_Failure, CPLE_AppDefined, "the model fails: %s", text.c_str());
    return FALSE;
}

int TransformExactly(void* argument, int destinationToSource, int count, double* x, double* y, double*, int* success)
{
    auto* self = static_cast<ModelTransformer*>(argument);
    try {
        self->points.resize(2 * static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "out of memory in a warp thread");
        return FALSE;
    }
    double* points = self->points.data();
    Jerr_ErrorReport* report = nullptr;
    if (destinationToSource) {
        const std::array<double, 6>& g = self->destination;
        if (!self->reprojection && IsRowRun(count, x, y)) {
            const double step = x[1] - x[0];
            const double affine[6] = {g[1] * step, 0.0, g[0] + g[1] * x[0] + g[2] * y[0],
                                      g[4] * step, 0.0, g[3] + g[4] * x[0] + g[5] * y[0]};
            self->inverse->SetupAppendedAffine(affine);
            Jgda_Window window{count, 1, 0, 0};
            self->inverse->TransformWindow(&window, points, &report);
        } else {
            for (int i = 0; i < count; ++i) {
                points[2 * i] = g[0] + g[1] * x[i] + g[2] * y[i];
                points[2 * i + 1] = g[3] + g[4] * x[i] + g[5] * y[i];
            }
            if (self->reprojection && !self->reprojection->ToModel(count, points)) {
                return FALSE;
            }
            self->inverse->Transform(count, points, nullptr, &report);
        }
        if (report != nullptr) {
            return Fail(report);
        }
        for (int i = 0; i < count; ++i) {
            x[i] = points[2 * i];
            y[i] = points[2 * i + 1];
        }
    } else {
        for (int i = 0; i < count; ++i) {
            points[2 * i] = x[i];
            points[2 * i + 1] = y[i];
        }
        self->forward->Transform(count, points, nullptr, &report);
        if (report != nullptr) {
            return Fail(report);
        }
        if (self->reprojection && !self->reprojection->FromModel(count, points)) {
            return FALSE;
        }
        const std::array<double, 6>& g = self->destinationInverse;
        for (int i = 0; i < count; ++i) {
            x[i] = g[0] + g[1] * points[2 * i] + g[2] * points[2 * i + 1];
            y[i] = g[3] + g[4] * points[2 * i] + g[5] * points[2 * i + 1];
        }
    }
    for (int i = 0; i < count; ++i) {
        success[i] = std::isfinite(x[i]) && std::isfinite(y[i]);
    }
    return TRUE;
}

} // namespace

ModelTransformer::~ModelTransformer()
{
    if (approximate != nullptr) {
        GDALDestroyApproxTransformer(approximate);
    }
}

void SetErrorThreshold(ModelTransformer& transformer, double pixels)
{
    if (transformer.approximate != nullptr) {
        GDALDestroyApproxTransformer(transformer.approximate);
        transformer.approximate = nullptr;
    }
    transformer.errorThreshold = pixels;
    transformer.rows = RowApproximation{}; // kept for the threshold they were mapped with
    if (pixels > 0) {
        transformer.approximate = GDALCreateApproxTransformer(TransformExactly, &transformer, pixels);
        if (transformer.approximate == nullptr) {
            throw Error("cannot set up the approximating transformer");
        }
    }
}

std::unique_ptr<ModelTransformer> MakeModelTransformer(const PiecewiseXForm& forward, const PiecewiseXForm& inverse)
{
    std::unique_ptr<ModelTransformer> made(NewTransformer(forward, inverse));
    if (!made) {
        throw Error("cannot copy the model: out of memory");
    }
    return made;
}

void SetDestinationGeoTransform(ModelTransformer& transformer, const double* geoTransform)
{
    std::copy(geoTransform, geoTransform + 6, transformer.destination.begin());
    transformer.rows = RowApproximation{}; // kept for the grid they were mapped on
    if (!GDALInvGeoTransform(transformer.destination.data(), transformer.destinationInverse.data())) {
        throw Error("the output grid's geotransform cannot be inverted");
    }
}

int TransformThroughModel(void* argument, int destinationToSource, int count, double* x, double* y, double* z,
                          int* success)
{
    auto* self = static_cast<ModelTransformer*>(argument);
    if (destinationToSource && self->approximate != nullptr) {
        if (count == 1 && KeptExactly(self->rows, x[0], y[0], success[0])) {
            return TRUE;
        }
        if (count >= kShortestApproximatedRun) {
            const int result =
                ApproximateRowRun(self->rows, self->errorThreshold, TransformExactly, self, count, x, y, success);
            if (result != kNotARowRun) {
                return result;
            }
        }
        return GDALApproxTransform(self->approximate, destinationToSource, count, x, y, z, success);
    }
    return TransformExactly(argument, destinationToSource, count, x, y, z, success);
}

ModelTransformerRegistration::ModelTransformerRegistration()
    : handle(GDALRegisterTransformDeserializer(kClassName, TransformThroughModel, Deserialize))
{}

ModelTransformerRegistration::~ModelTransformerRegistration()
{
    GDALUnregisterTransformDeserializer(handle);
}

} // namespace piecewise::kit
