#include "raster/ModelTransformer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <random>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include <cpl_error.h>
#include <cpl_minixml.h>
#include <gdal_alg_priv.h>

#include "host/HostReport.h"
#include "model/HullTolerantMapping.h"
#include "model/NoValuePiece.h"
#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"

namespace piecewise::kit {

namespace {

constexpr const char* kClassName = "PiecewiseModelTransformer";

int TransformExactly(void* argument, int destinationToSource, int count, double* x, double* y, double* z, int* success);

// The transformers that clones may be made from, by token. A token is 128 random bits: a node
// in a file can only name one by guessing it. Clones are copied under the shared lock, so that
// an origin is not destroyed while a clone copies from it.
class LiveTransformers {
public:
    std::string Add(const ModelTransformer& origin)
    {
        std::random_device random;
        std::unique_lock<std::shared_mutex> exclusive(lock);
        std::string token;
        do {
            token.clear();
            for (int word = 0; word < 4; ++word) {
                char text[9];
                std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
                token += text;
            }
        } while (byToken.count(token) != 0);
        byToken.emplace(token, &origin);
        return token;
    }

    void Remove(const std::string& token)
    {
        std::unique_lock<std::shared_mutex> exclusive(lock);
        byToken.erase(token);
    }

    // Calls copy(origin) with the lock held; false when no live transformer has the token.
    template <typename Copy>
    bool CopyFrom(const std::string& token, Copy&& copy)
    {
        std::shared_lock<std::shared_mutex> shared(lock);
        auto found = byToken.find(token);
        if (found == byToken.end()) {
            return false;
        }
        copy(*found->second);
        return true;
    }

private:
    std::shared_mutex lock;
    std::unordered_map<std::string, const ModelTransformer*> byToken;
};

LiveTransformers& Live()
{
    static LiveTransformers table;
    return table;
}

// GDAL's error for the transformer's failures. On GDAL's own threads the session's handler is
// not in place, so the message goes to the session through a handler for this one call.
void RaiseFailure(GdalSession* session, CPLErrorNum number, const std::string& message)
{
    if (session == nullptr) {
        CPLError(CE_Failure, number, "%s", message.c_str());
        return;
    }
    GdalSession::Routed routed(*session);
    CPLError(CE_Failure, number, "%s", message.c_str());
}

void Cleanup(void* argument)
{
    // Frees what Deserialize released to GDAL; the destructor takes the approximating wrapper
    // along.
    delete static_cast<ModelTransformer*>(argument);
}

// Only within this process, and only while the origin lives: the node names it by its token.
CPLXMLNode* Serialize(void* argument)
{
    const ModelTransformer* self = static_cast<ModelTransformer*>(argument);
    CPLXMLNode* node = CPLCreateXMLNode(nullptr, CXT_Element, kClassName);
    CPLCreateXMLElementAndValue(node, "Token", self->token.c_str());
    return node;
}

// Returns null when a copy is missing or has a different number of pieces than its source; both
// callers report that as out of memory.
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

// A clone for one of GDAL's threads, copied from the live transformer the node names.
std::unique_ptr<ModelTransformer> CloneOf(const ModelTransformer& origin)
{
    std::unique_ptr<ModelTransformer> clone(NewTransformer(*origin.forward, *origin.inverse));
    if (!clone) {
        RaiseFailure(origin.session, CPLE_OutOfMemory, "cannot copy the model for a warp thread: out of memory");
        return nullptr;
    }
    clone->token = origin.token;
    clone->session = origin.session;
    clone->forwardUntaken = origin.forwardUntaken;
    clone->inverseUntaken = origin.inverseUntaken;
    clone->destination = origin.destination;
    clone->destinationInverse = origin.destinationInverse;
    if (origin.reprojection) {
        clone->reprojection = origin.reprojection->Clone();
    }
    SetErrorThreshold(*clone, origin.errorThreshold);
    return clone;
}

void* Deserialize(CPLXMLNode* node)
{
    const char* token = CPLGetXMLValue(node, "Token", nullptr);
    if (token == nullptr) {
        CPLError(CE_Failure, CPLE_AppDefined, "%s: the node names no transformer", kClassName);
        return nullptr;
    }
    try {
        std::unique_ptr<ModelTransformer> clone;
        if (!Live().CopyFrom(token, [&](const ModelTransformer& origin) { clone = CloneOf(origin); })) {
            CPLError(CE_Failure, CPLE_AppDefined,
                     "%s: no warp of this process made the node; the transformer is not read from files", kClassName);
            return nullptr;
        }
        return clone.release();
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "cannot copy the model for a warp thread: out of memory");
        return nullptr;
    } catch (const std::exception& e) {
        CPLError(CE_Failure, CPLE_AppDefined, "%s", e.what());
        return nullptr;
    }
}

// GDAL finds the deserializer by the node's name for as long as the kit is loaded: registered
// once, by the first transformer, and taken back when the library goes.
class DeserializerRegistration {
public:
    DeserializerRegistration()
        : handle(GDALRegisterTransformDeserializer(kClassName, TransformThroughModel, Deserialize))
    {}
    ~DeserializerRegistration() { GDALUnregisterTransformDeserializer(handle); }
    DeserializerRegistration(const DeserializerRegistration&) = delete;
    DeserializerRegistration& operator=(const DeserializerRegistration&) = delete;

private:
    void* handle;
};

void RegisterDeserializerOnce()
{
    static DeserializerRegistration registration;
}

// A failed call leaves its points unmapped, and its message with the warp's session.
int Fail(const ModelTransformer& self, Jerr_ErrorReport* report, int count, int* success)
{
    std::fill(success, success + count, FALSE);
    std::string text = ReportText(report);
    jerr_DeleteErrorReportEx(&report);
    RaiseFailure(self.session, CPLE_AppDefined, "the model fails: " + text);
    return FALSE;
}

// The points the class left without an image go through the kit's rule, as kit::Model::Map
// maps them: `input(places, m, xy)` writes the input positions of the m points at `places`.
// Points with an image keep the class's, so a call without such points costs one scan.
template <typename Input>
bool MapUntaken(ModelTransformer& self, const UntakenRule* rule, int count, double* points, int* success, Input&& input)
{
    if (rule == nullptr) {
        return true;
    }
    std::vector<int>& places = self.untakenPlaces;
    places.clear();
    try {
        for (int i = 0; i < count; ++i) {
            if (!std::isfinite(points[2 * i]) || !std::isfinite(points[2 * i + 1])) {
                places.push_back(i);
            }
        }
        if (places.empty()) {
            return true;
        }
        const int m = static_cast<int>(places.size());
        std::vector<double>& xy = self.untakenPoints;
        xy.resize(2 * places.size());
        if (!input(places.data(), m, xy.data())) {
            std::fill(success, success + count, FALSE);
            return false;
        }
        rule->mapping->Map(m, xy.data());
        for (int k = 0; k < m; ++k) {
            points[2 * places[k]] = xy[2 * k];
            points[2 * places[k] + 1] = xy[2 * k + 1];
        }
        return true;
    } catch (const std::bad_alloc&) {
        std::fill(success, success + count, FALSE);
        RaiseFailure(self.session, CPLE_OutOfMemory, "out of memory in a warp thread");
        return false;
    } catch (const std::exception& e) {
        std::fill(success, success + count, FALSE);
        RaiseFailure(self.session, CPLE_AppDefined, e.what());
        return false;
    }
}

int TransformExactly(void* argument, int destinationToSource, int count, double* x, double* y, double*, int* success)
{
    auto* self = static_cast<ModelTransformer*>(argument);
    try {
        self->points.resize(2 * static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        std::fill(success, success + count, FALSE);
        RaiseFailure(self->session, CPLE_OutOfMemory, "out of memory in a warp thread");
        return FALSE;
    }
    double* points = self->points.data();
    Jerr_ErrorReport* report = nullptr;
    if (destinationToSource) {
        const std::array<double, 6>& g = self->destination;
        if (!self->reprojection && IsRowRun(count, x, y)) {
            const double step = x[1] - x[0];
            // A row of whole steps counts its columns from the grid's first, so that a pixel gets the
            // same bits whichever run of the grid it is in (pixel centres, or the corners of an
            // average).
            const double first = std::floor(x[0]);
            const bool onGrid = step == 1 && std::fabs(first) < INT32_MAX;
            const double origin = onGrid ? x[0] - first : x[0];
            const double affine[6] = {g[1] * step, 0.0, g[0] + g[1] * origin + g[2] * y[0],
                                      g[4] * step, 0.0, g[3] + g[4] * origin + g[5] * y[0]};
            self->inverse->SetupAppendedAffine(affine);
            Jgda_Window window{count, 1, onGrid ? static_cast<int32_t>(first) : 0, 0};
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
            return Fail(*self, report, count, success);
        }
        // The map positions again, as the general path computes them.
        auto mapPositions = [&](const int* places, int m, double* xy) {
            for (int k = 0; k < m; ++k) {
                const int i = places[k];
                xy[2 * k] = g[0] + g[1] * x[i] + g[2] * y[i];
                xy[2 * k + 1] = g[3] + g[4] * x[i] + g[5] * y[i];
            }
            return !self->reprojection || self->reprojection->ToModel(m, xy);
        };
        if (!MapUntaken(*self, self->inverseUntaken.get(), count, points, success, mapPositions)) {
            return FALSE;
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
            return Fail(*self, report, count, success);
        }
        auto sourcePixels = [&](const int* places, int m, double* xy) {
            for (int k = 0; k < m; ++k) {
                xy[2 * k] = x[places[k]];
                xy[2 * k + 1] = y[places[k]];
            }
            return true;
        };
        if (!MapUntaken(*self, self->forwardUntaken.get(), count, points, success, sourcePixels)) {
            return FALSE;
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

// A rule only for a model whose piece 0 gives no value: elsewhere the class's images stand.
std::shared_ptr<const UntakenRule> UntakenRuleFor(const PiecewiseXForm& model)
{
    if (model.PieceCount() < 2 || !IsNoValueXForm(model.PieceXForm(0))) {
        return nullptr;
    }
    return std::make_shared<const UntakenRule>(model);
}

} // namespace

UntakenRule::UntakenRule(const PiecewiseXForm& mapped)
    : model(mapped.Clone())
{
    if (!model || model->PieceCount() != mapped.PieceCount()) {
        throw Error("cannot copy the model: out of memory");
    }
    mapping = std::make_unique<HullTolerantMapping>(*model, "the model fails");
}

UntakenRule::~UntakenRule() = default;

ModelTransformer::~ModelTransformer()
{
    if (listed) {
        Live().Remove(token);
    }
    if (approximate != nullptr) {
        GDALDestroyApproxTransformer(approximate);
    }
}

// With a threshold of 0 or less no wrapper exists, and TransformThroughModel then maps exactly.
void SetErrorThreshold(ModelTransformer& transformer, double pixels)
{
    if (transformer.approximate != nullptr) {
        GDALDestroyApproxTransformer(transformer.approximate);
        transformer.approximate = nullptr;
    }
    transformer.errorThreshold = pixels;
    transformer.rows = RowApproximation{}; // kept for the threshold they were mapped with
    if (pixels > 0) {
        // The wrapper keeps this address, so the transformer must stay where it is while the
        // wrapper lives; its copy operations are deleted.
        transformer.approximate = GDALCreateApproxTransformer(TransformExactly, &transformer, pixels);
        if (transformer.approximate == nullptr) {
            throw Error("cannot set up the approximating transformer");
        }
    }
}

std::unique_ptr<ModelTransformer> MakeModelTransformer(const PiecewiseXForm& forward, const PiecewiseXForm& inverse,
                                                       GdalSession* session)
{
    std::unique_ptr<ModelTransformer> made(NewTransformer(forward, inverse));
    if (!made) {
        throw Error("cannot copy the model: out of memory");
    }
    made->session = session;
    try {
        made->forwardUntaken = UntakenRuleFor(*made->forward);
        made->inverseUntaken = UntakenRuleFor(*made->inverse);
    } catch (const std::bad_alloc&) {
        throw Error("cannot copy the model: out of memory");
    }
    RegisterDeserializerOnce();
    try {
        made->token = Live().Add(*made);
    } catch (const std::bad_alloc&) {
        throw Error("cannot copy the model: out of memory");
    } catch (const std::exception& e) { // no source of random numbers
        throw Error(std::string("cannot draw the transformer's token: ") + e.what());
    }
    made->listed = true;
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

// Source-to-destination calls are exact whatever the threshold.
int TransformThroughModel(void* argument, int destinationToSource, int count, double* x, double* y, double* z,
                          int* success)
{
    auto* self = static_cast<ModelTransformer*>(argument);
    if (destinationToSource && self->approximate != nullptr) {
        // A lone point that the kept rows can answer needs no mapping at all.
        if (count == 1 && KeptExactly(self->rows, x[0], y[0], success[0])) {
            return TRUE;
        }
        if (count >= kShortestApproximatedRun) {
            const int result =
                ApproximateRowRun(self->rows, self->errorThreshold, TransformExactly, self, count, x, y, success);
            // Any other result is final, a failure included; only a run that is not along a row
            // goes on to GDAL's wrapper.
            if (result != kNotARowRun) {
                return result;
            }
        }
        return GDALApproxTransform(self->approximate, destinationToSource, count, x, y, z, success);
    }
    return TransformExactly(argument, destinationToSource, count, x, y, z, success);
}

} // namespace piecewise::kit
