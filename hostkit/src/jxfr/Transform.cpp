// Mapping a matrix of points.
#include <cstddef>

#include "jgda/Matrix.h"
#include "jxfr/XForm.h"
#include "support/Support.h"

namespace {

constexpr const char* kTransform = "jxfr_Transform";

bool CheckMatrix(const Jgda_BaseData* m, Jerr_ErrorReport** err, const char* what)
{
    if (m == nullptr) {
        HK_FAILF(err, kTransform, "%s is null", what);
        return false;
    }
    // The type and shape are settled first, since the checks below and the row helpers rely on
    // them.
    if (m->rowCount != 2 || m->elementType != JGDA_TYPE_DOUBLE || m->pointCount < 0) {
        HK_FAILF(err, kTransform, "%s is not a two-row matrix of doubles", what);
        return false;
    }
    // An empty matrix may have null data.
    if (m->pointCount > 0 && m->data == nullptr) {
        HK_FAILF(err, kTransform, "%s has no data", what);
        return false;
    }
    const auto d = static_cast<std::ptrdiff_t>(sizeof(double));
    // Both distances are in bytes and must be whole doubles. Stride 16 with y offset 8 passes, as
    // x and y alternating would have; stride 12 fails. The y offset may be negative, the stride
    // may not.
    if (m->pointCount > 0 && (m->stride <= 0 || m->stride % d != 0 || m->yOffset == 0 || m->yOffset % d != 0)) {
        HK_FAILF(err, kTransform, "%s has a stride or y offset that does not address doubles", what);
        return false;
    }
    return true;
}

double* RowX(Jgda_BaseData* m)
{
    return m->data;
}
double* RowY(Jgda_BaseData* m)
{
    return &hk::MatrixY(m, 0);
}

} // namespace

extern "C" {

// Returns 0 on success and -1 on failure. The checks all come before the first write, so a failed
// one leaves the output points as they were.
JHK_API int32_t jxfr_Transform(const jxfr_XForm* xform, const Jgda_BaseData* in, Jgda_BaseData* out,
                               Jerr_ErrorReport** err)
{
    // The point count is read here before CheckMatrix has run, hence the null test.
    return hk::Entry<int32_t>(
        kTransform, {JTST_jxfr_Transform, xform, in, in != nullptr ? in->pointCount : 0, 0}, err, -1, [&]() -> int32_t {
            if (!hk::xfr::CheckLive(xform, err, kTransform, "Transform") || !CheckMatrix(in, err, "Input matrix") ||
                !CheckMatrix(out, err, "Output matrix")) {
                return -1;
            }
            // Passing the same matrix as input and output is allowed and maps it in place.
            if (out != in && out->pointCount != in->pointCount) {
                HK_FAILF(err, kTransform, "Output matrix has %d points where the input has %d",
                         static_cast<int>(out->pointCount), static_cast<int>(in->pointCount));
                return -1;
            }
            hk::ObserveTransform(xform, in);
            const int64_t n = in->pointCount;
            // Must precede the row access below: for an empty matrix neither data nor stride has
            // been checked.
            if (n == 0) {
                return 0;
            }
            if (out != in) {
                // Two matrices: the points are carried over first, then every step works in place.
                for (int64_t k = 0; k < n; ++k) {
                    hk::MatrixX(out, k) = hk::MatrixX(in, k);
                    hk::MatrixY(out, k) = hk::MatrixY(in, k);
                }
            }
            // ApplySteps counts its stride in doubles, so 16 bytes become 2. The division is exact
            // because CheckMatrix refused other strides.
            hk::xfr::ApplySteps(xform, RowX(out), RowY(out), n,
                                out->stride / static_cast<std::ptrdiff_t>(sizeof(double)));
            return 0;
        });
}

} // extern "C"
