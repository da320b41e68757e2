/* Common service: heap blocks and the boolean result. */
#ifndef HOSTKIT_JMSC_H
#define HOSTKIT_JMSC_H

#include <stddef.h>
#include <stdint.h>

#include "hostkit/jexport.h"

JHK_BEGIN_DECLS

/* 1 for true, 0 for false. */
typedef int32_t Jmsc_Boolean;

/* A zero-filled block of count * size bytes, owned by the caller, released with jmsc_HeapFree.
 * Never null for a count or size of 0 (a distinct minimal block is returned).
 * Null only when memory is short or count * size overflows. Every block is counted (testing.h). */
JHK_API void* jmsc_HeapCalloc(size_t count, size_t size);

/* Releases a block from jmsc_HeapCalloc; null is accepted and ignored. A single error report
 * (one with nothing chained beneath it) is such a block and may be released here. A pointer that
 * is not a live block of this heap is refused (nothing is released) and counted as a misuse. */
JHK_API void jmsc_HeapFree(void* block);

JHK_END_DECLS

#endif
