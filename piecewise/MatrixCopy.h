// Internal: copying points between a point buffer (x, y pairs) and a host matrix, in single
// passes. The host's usual layout (all x, then all y) gets plain loops that vectorise; any other
// layout goes through the stride and y offset the matrix states.
#ifndef PIECEWISE_MATRIXCOPY_H
#define PIECEWISE_MATRIXCOPY_H

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hostkit/jgda.h"

namespace piecewise {

namespace detail {

// Points reached through an index list are fetched this many points ahead.
constexpr int64_t kAhead = 16;

// Rows of n doubles each that do not overlap.
inline bool IsPacked(const Jgda_BaseData* m, int64_t n)
{
    constexpr ptrdiff_t kSize = sizeof(double);
    return m->stride == kSize && m->yOffset % kSize == 0 && (m->yOffset >= n * kSize || -m->yOffset >= n * kSize);
}
inline double* AtX(Jgda_BaseData* m, int64_t k)
{
    return reinterpret_cast<double*>(reinterpret_cast<char*>(m->data) + k * m->stride);
}
inline double* AtY(Jgda_BaseData* m, int64_t k)
{
    return reinterpret_cast<double*>(reinterpret_cast<char*>(m->data) + k * m->stride + m->yOffset);
}

// Two points at a time, unpacked or packed in registers: the compiler's own loops move one
// coordinate at a time.
inline void PackedIn(double* __restrict x, double* __restrict y, int64_t m, const double* __restrict pairs)
{
    int64_t k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= m; k += 2) {
        const __m128d first = _mm_loadu_pd(pairs + 2 * k);
        const __m128d second = _mm_loadu_pd(pairs + 2 * k + 2);
        _mm_storeu_pd(x + k, _mm_unpacklo_pd(first, second));
        _mm_storeu_pd(y + k, _mm_unpackhi_pd(first, second));
    }
#endif
    for (; k < m; ++k) {
        x[k] = pairs[2 * k];
        y[k] = pairs[2 * k + 1];
    }
}
inline void PackedOut(const double* __restrict x, const double* __restrict y, int64_t m, double* __restrict pairs)
{
    int64_t k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= m; k += 2) {
        const __m128d xs = _mm_loadu_pd(x + k);
        const __m128d ys = _mm_loadu_pd(y + k);
        _mm_storeu_pd(pairs + 2 * k, _mm_unpacklo_pd(xs, ys));
        _mm_storeu_pd(pairs + 2 * k + 2, _mm_unpackhi_pd(xs, ys));
    }
#endif
    for (; k < m; ++k) {
        pairs[2 * k] = x[k];
        pairs[2 * k + 1] = y[k];
    }
}

} // namespace detail

// Matrix point k receives pair k of `pairs`, or pair indices[k] when indices is given.
inline void CopyIntoMatrix(Jgda_BaseData* matrix, int64_t m, const double* pairs, const int32_t* indices)
{
    if (detail::IsPacked(matrix, m)) {
        double* x = matrix->data;
        double* y = detail::AtY(matrix, 0);
        if (indices == nullptr) {
            detail::PackedIn(x, y, m, pairs);
            return;
        }
        for (int64_t k = 0; k < m; ++k) {
            if (k + detail::kAhead < m) {
                __builtin_prefetch(pairs + 2 * static_cast<int64_t>(indices[k + detail::kAhead]));
            }
            const int64_t j = indices[k];
            x[k] = pairs[2 * j];
            y[k] = pairs[2 * j + 1];
        }
        return;
    }
    for (int64_t k = 0; k < m; ++k) {
        const int64_t j = indices == nullptr ? k : indices[k];
        *detail::AtX(matrix, k) = pairs[2 * j];
        *detail::AtY(matrix, k) = pairs[2 * j + 1];
    }
}

// Pair k of `pairs`, or pair indices[k] when indices is given, receives matrix point k.
inline void CopyFromMatrix(Jgda_BaseData* matrix, int64_t m, double* pairs, const int32_t* indices)
{
    if (detail::IsPacked(matrix, m)) {
        const double* x = matrix->data;
        const double* y = detail::AtY(matrix, 0);
        if (indices == nullptr) {
            detail::PackedOut(x, y, m, pairs);
            return;
        }
        for (int64_t k = 0; k < m; ++k) {
            if (k + detail::kAhead < m) {
                __builtin_prefetch(pairs + 2 * static_cast<int64_t>(indices[k + detail::kAhead]), 1);
            }
            const int64_t j = indices[k];
            pairs[2 * j] = x[k];
            pairs[2 * j + 1] = y[k];
        }
        return;
    }
    for (int64_t k = 0; k < m; ++k) {
        const int64_t j = indices == nullptr ? k : indices[k];
        pairs[2 * j] = *detail::AtX(matrix, k);
        pairs[2 * j + 1] = *detail::AtY(matrix, k);
    }
}

} // namespace piecewise

#endif
