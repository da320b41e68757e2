/* Common service: coordinate blocks, a slot array of matrices. */
#ifndef HOSTKIT_JFGA_H
#define HOSTKIT_JFGA_H

#include <stdint.h>

#include "hostkit/jerr.h"
#include "hostkit/jexport.h"
#include "hostkit/jgda.h"

JHK_BEGIN_DECLS

/* `matrices` points to `slotCount` matrix slots; matrices[0] is the block's matrix.
 * The block owns every matrix in its slots. */
typedef struct Jfga_CoordBlock {
    Jgda_BaseData** matrices;
    int32_t slotCount;
} Jfga_CoordBlock;

/* A block with `slotCount` empty slots (only 1 is valid), to be filled by the caller with
 * matrices from jgda_BaseDataCreate, which the block then owns. Bad arguments or no memory leave
 * a report and return null. */
JHK_API Jfga_CoordBlock* jfga_CoordBlockPtrCreate(int32_t slotCount, Jerr_ErrorReport** err);

/* A block owning one matrix of `pointCount` zero points: valid calls are (2, n >= 0, 1, 10). */
JHK_API Jfga_CoordBlock* jfga_BaseCoordBlockCreate(int32_t rowCount, int32_t pointCount, int32_t slotCount,
                                                   int32_t elementType, Jerr_ErrorReport** err);

/* Releases the block and every matrix in its slots; null is accepted. A slot holding something
 * that is not a live matrix is reported and skipped; the block is released all the same. */
JHK_API void jfga_CoordBlockDelete(Jfga_CoordBlock* block, Jerr_ErrorReport** err);

JHK_END_DECLS

#endif
