/* Common service: matrices of points and raster windows. */
#ifndef HOSTKIT_JGDA_H
#define HOSTKIT_JGDA_H

#include <stddef.h>
#include <stdint.h>

#include "hostkit/jerr.h"
#include "hostkit/jexport.h"

JHK_BEGIN_DECLS

enum {
    JGDA_TYPE_DOUBLE = 10, /* 8-byte IEEE floating point, the only element type */
    JGDA_KIND_MATRIX = 2   /* the only kind */
};

/* A matrix of `rowCount` rows of doubles with one column per point. The rows lie one after the
 * other (all x, then all y), so a pass over one coordinate is contiguous.
 * Point k's x is the double at (char*)data + k * stride, its y at that address + yOffset. */
typedef struct Jgda_BaseData {
    int32_t pointCount;
    int32_t rowCount;
    int32_t elementType;
    int32_t kind;
    double* data;      /* owned by the matrix */
    ptrdiff_t stride;  /* bytes from one point to the next */
    ptrdiff_t yOffset; /* bytes from a point's x to its y */
} Jgda_BaseData;

/* A new zero-filled matrix owned by the caller, released with jgda_BaseDataDelete.
 * Valid calls: rowCount 2, pointCount >= 0, elementType 10, kind 2, flags 0.
 * Anything else, or no memory, leaves a report in *err and returns null. */
JHK_API Jgda_BaseData* jgda_BaseDataCreate(int32_t rowCount, int32_t pointCount, int32_t elementType, int32_t kind,
                                           int32_t flags, Jerr_ErrorReport** err);

/* Releases the matrix and its data; null is accepted. A matrix that is not live is refused with a
 * report and not touched. */
JHK_API void jgda_BaseDataDelete(Jgda_BaseData* matrix, Jerr_ErrorReport** err);

/* A raster window. Further members may follow in later versions; the first four stay. */
typedef struct Jgda_Window {
    int32_t columnCount;
    int32_t rowCount;
    int32_t firstColumn;
    int32_t firstRow;
} Jgda_Window;

JHK_END_DECLS

#endif
