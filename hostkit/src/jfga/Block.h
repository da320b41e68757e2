// Internal to hostkit: coordinate blocks for the other services, without log and fault plan.
#ifndef HOSTKIT_JFGA_BLOCK_H
#define HOSTKIT_JFGA_BLOCK_H

#include <cstdint>

#include "hostkit/jfga.h"

namespace hk {

// A block with one empty slot; null with a report when memory is short.
Jfga_CoordBlock* CreateEmptyBlock(Jerr_ErrorReport** err);
// A block owning one zero-filled matrix of pointCount points.
Jfga_CoordBlock* CreateBlock(int32_t pointCount, Jerr_ErrorReport** err);
// Releases the block and its matrices; null is accepted.
void DeleteBlock(Jfga_CoordBlock* block, Jerr_ErrorReport** err);

} // namespace hk

#endif
