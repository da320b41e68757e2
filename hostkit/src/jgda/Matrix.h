// Internal to hostkit: matrices for the other services, without the call log and fault plan.
#ifndef HOSTKIT_JGDA_MATRIX_H
#define HOSTKIT_JGDA_MATRIX_H

#include <cstdint>

#include "hostkit/jgda.h"

namespace hk {

// A zero-filled two-row matrix of pointCount doubles per row, laid out as jgda.h says
// (stride 8, yOffset 8 * pointCount), counted as a matrix. Null with a report when memory is short.
Jgda_BaseData* CreateMatrix(int32_t pointCount, Jerr_ErrorReport** err);
// Releases a live matrix; null is accepted. A pointer that is not a live matrix is reported and
// left alone. Returns false then.
bool DeleteMatrix(Jgda_BaseData* matrix, Jerr_ErrorReport** err);
bool IsLiveMatrix(const Jgda_BaseData* matrix);

inline double& MatrixX(Jgda_BaseData* m, int64_t k)
{
    return *reinterpret_cast<double*>(reinterpret_cast<char*>(m->data) + k * m->stride);
}
inline double& MatrixY(Jgda_BaseData* m, int64_t k)
{
    return *reinterpret_cast<double*>(reinterpret_cast<char*>(m->data) + k * m->stride + m->yOffset);
}
inline double MatrixX(const Jgda_BaseData* m, int64_t k)
{
    return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(m->data) + k * m->stride);
}
inline double MatrixY(const Jgda_BaseData* m, int64_t k)
{
    return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(m->data) + k * m->stride + m->yOffset);
}

} // namespace hk

#endif
