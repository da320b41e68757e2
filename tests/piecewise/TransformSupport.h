// What the point and window tests share: which points each transform call receives, affines
// that show which piece mapped a point, and the routes of a point batch.
#ifndef PWTEST_TRANSFORMSUPPORT_H
#define PWTEST_TRANSFORMSUPPORT_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/jgda.h"
#include "hostkit/testing.h"
#include "PointBatch.h"
#include "support/ModelAccess.h"
#include "support/Models.h"

namespace pwtest {

// One jxfr_Transform call as the transform observer saw it.
struct SeenTransform {
    const jxfr_XForm* xform;
    std::vector<std::array<double, 2>> points;
};

// Records every jxfr_Transform call of this thread while alive.
class TransformWatch {
public:
    TransformWatch() { jtst_SetTransformObserver(&Observe, this); }
    TransformWatch(const TransformWatch&) = delete;
    TransformWatch& operator=(const TransformWatch&) = delete;
    ~TransformWatch() { jtst_SetTransformObserver(nullptr, nullptr); }

    const std::vector<SeenTransform>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }

private:
    static void Observe(const jxfr_XForm* xform, const Jgda_BaseData* in, void* context)
    {
        SeenTransform seen{xform, {}};
        for (int32_t k = 0; k < in->pointCount; ++k) {
            const char* base = reinterpret_cast<const char*>(in->data) + k * in->stride;
            double x;
            double y;
            std::memcpy(&x, base, sizeof x);
            std::memcpy(&y, base + in->yOffset, sizeof y);
            seen.points.push_back({x, y});
        }
        static_cast<TransformWatch*>(context)->calls_.push_back(std::move(seen));
    }

    std::vector<SeenTransform> calls_;
};

// Piece p moves a point by (1000 (p + 1), -(p + 1)), so every image shows its piece.
inline Affine ShiftOf(int piece)
{
    return {1.0, 0.0, 1000.0 * (piece + 1), 0.0, 1.0, -1.0 * (piece + 1)};
}
// The image under ShiftOf(piece); the zero coefficients carry a NaN across to the other axis.
inline std::array<double, 2> Shifted(int piece, double x, double y)
{
    return {x + 0.0 * y + 1000.0 * (piece + 1), 0.0 * x + y - 1.0 * (piece + 1)};
}

// The model's piece whose transform is xform, or -1.
inline int PieceOfXForm(const PiecewiseXForm& model, const jxfr_XForm* xform)
{
    for (int32_t i = 0; i < model.PieceCount(); ++i) {
        if (ModelAccess::XForms(model)[i] == xform) {
            return i;
        }
    }
    return -1;
}

inline piecewise::PieceSet PiecesOf(const PiecewiseXForm& model)
{
    return {model.PieceCount(), ModelAccess::XForms(model), ModelAccess::SourceRegions(model)};
}

// The ways a batch can be mapped: through the class, and each internal route forced.
enum class Way { Member, Scan, Grid };
inline const char* WayName(Way way)
{
    switch (way) {
    case Way::Member:
        return "member";
    case Way::Scan:
        return "scan";
    case Way::Grid:
        return "grid";
    }
    return "?";
}
inline void MapBatch(Way way, const PiecewiseXForm& model, int32_t n, double* input, double* output,
                     Jerr_ErrorReport** err)
{
    switch (way) {
    case Way::Member:
        model.Transform(n, input, output, err);
        return;
    case Way::Scan:
        piecewise::MapPointBatch(PiecesOf(model), n, input, output, err, piecewise::PointRoute::Scan);
        return;
    case Way::Grid:
        piecewise::MapPointBatch(PiecesOf(model), n, input, output, err, piecewise::PointRoute::Grid);
        return;
    }
}
inline constexpr std::array<Way, 3> kAllWays{Way::Member, Way::Scan, Way::Grid};

// Bit-for-bit equality of two buffers of doubles (NaN payloads and signed zeros included).
inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace pwtest

#endif
