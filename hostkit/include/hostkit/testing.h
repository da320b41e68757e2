/* Test support: live counters, fault injection and a call log.
 *
 * The counters always run (relaxed atomics, process-wide). The fault plan, the call log and the
 * transform observer are per thread and off until a test switches them on; while they are off, a
 * host call pays one predictable branch for them.
 *
 * Only calls that a host program makes are logged and faulted: a hostkit entry point never goes
 * through another public entry point, so the log shows exactly the caller's own calls. */
#ifndef HOSTKIT_TESTING_H
#define HOSTKIT_TESTING_H

#include <stdint.h>

#include "hostkit/jexport.h"
#include "hostkit/jgda.h"
#include "hostkit/jxfr.h"

JHK_BEGIN_DECLS

typedef enum Jtst_Resource {
    JTST_HEAP_BLOCKS, /* blocks from jmsc_HeapCalloc, and arrays hung into objects */
    JTST_REPORTS,
    JTST_MATRICES,
    JTST_BLOCKS, /* coordinate blocks */
    JTST_XFORMS,
    JTST_REGIONS,
    JTST_DICTIONARIES,
    JTST_DESIGNS, /* every live design, in a dictionary or on its own */
    JTST_OBJECTS, /* objects from jmif_ObjectAllocate, jmif_ObjectCopy and decoding */
    JTST_MISUSES, /* releases refused because the pointer was not live (never decreases) */
    JTST_RESOURCE_KINDS
} Jtst_Resource;

/* Live count of one kind. */
JHK_API int64_t jtst_Live(Jtst_Resource kind);

typedef enum Jtst_Operation {
    JTST_OP_NONE = 0,
    JTST_jmsc_HeapCalloc,
    JTST_jmsc_HeapFree,
    JTST_jerr_CreateErrorReport,
    JTST_jerr_DeleteErrorReportEx,
    JTST_jerr_PrintErrorReport,
    JTST_jtxt_Text_strcmp,
    JTST_jgda_BaseDataCreate,
    JTST_jgda_BaseDataDelete,
    JTST_jfga_CoordBlockPtrCreate,
    JTST_jfga_BaseCoordBlockCreate,
    JTST_jfga_CoordBlockDelete,
    JTST_jxfr_XFormCreate, /* every constructor: affine, projective, polynomial, chain */
    JTST_jxfr_XFormAddTitle,
    JTST_jxfr_XFormCopy,
    JTST_jxfr_XFormFree,
    JTST_jxfr_XFormInvert,
    JTST_jxfr_XFormIsSame,
    JTST_jxfr_XFormIsUsable,
    JTST_jxfr_Transform,
    JTST_jxfr_XFormConvertToMIFable,
    JTST_jxfr_XFormConvertFromMIFable,
    JTST_jmos_RegionFromVertices,
    JTST_jmos_SingleCoordBlockToRegion,
    JTST_jmos_RegionCopy,
    JTST_jmos_RegionFree,
    JTST_jmos_PointInsidePoly,
    JTST_jmos_PolyIntersect,
    JTST_jmos_PolygonToCoordinateBlock,
    JTST_jmif_DictionaryCreate,
    JTST_jmif_DictionaryDestroy,
    JTST_jmif_DesignCreate,
    JTST_jmif_DesignCopy,
    JTST_jmif_DesignDestroy,
    JTST_jmif_ObjectAllocate,
    JTST_jmif_ObjectCopy,
    JTST_jmif_ObjectFree,
    JTST_jmif_JmifStringFromJmifString,
    JTST_jmif_MIFObjectCopyContents,
    JTST_jmif_TextSet,
    JTST_jmif_ContentsSet,
    JTST_jmif_ObjectEncode,
    JTST_jmif_ObjectDecode,
    JTST_jmif_ObjectStore,
    JTST_jmif_ObjectLoad,
    JTST_OPERATION_COUNT
} Jtst_Operation;

/* The operation's own name, "jmsc_HeapCalloc" and so on. */
JHK_API const char* jtst_OperationName(Jtst_Operation op);

typedef enum Jtst_FaultMode {
    /* The call does its work and returns its normal result, and also leaves a report. */
    JTST_FAULT_REPORT = 1,
    /* The call does nothing and returns its failure value (null, 0 or -1) without a report.
     * A release operation still releases what it was given. */
    JTST_FAULT_NULL = 2,
    /* As JTST_FAULT_NULL, and leaves a report. */
    JTST_FAULT_BOTH = 3
} Jtst_FaultMode;

/* Plans that the nth next call (1 = the very next) of op on this thread fails in the given mode.
 * Several faults may be planned, for one operation or several. An injected report has the
 * operation's name as its function and the message "injected fault". Operations without an error
 * argument (jmsc_HeapCalloc, jmos_PointInsidePoly, ...) can only fail as JTST_FAULT_NULL; the
 * other modes act like it for them. */
JHK_API void jtst_FailCall(Jtst_Operation op, int32_t nth, Jtst_FaultMode mode);
/* Faults planned and not yet triggered on this thread. */
JHK_API int32_t jtst_PendingFaults(void);
/* Drops every planned fault of this thread. */
JHK_API void jtst_ClearFaults(void);

/* One logged call. `object` is the main object the call was given (the transform, the region, the
 * matrix, the block, the design; for jmsc_HeapFree the block), `arg1` and `arg2` its counts:
 *   jmsc_HeapCalloc: count, size          jgda_BaseDataCreate: point count, element type
 *   jxfr_Transform: input point count     jmos_PolyIntersect: object = first, `other` = second
 *   jmos_PointInsidePoly: object = record jfga_BaseCoordBlockCreate: point count */
typedef struct Jtst_Call {
    Jtst_Operation op;
    const void* object;
    const void* other;
    int64_t arg1;
    int64_t arg2;
} Jtst_Call;

/* Clears this thread's log and starts logging. */
JHK_API void jtst_LogBegin(void);
/* Stops logging; the log stays readable until the next jtst_LogBegin. */
JHK_API void jtst_LogEnd(void);
JHK_API int32_t jtst_LogSize(void);
/* Entry i, or an entry with op JTST_OP_NONE when out of range. */
JHK_API Jtst_Call jtst_LogAt(int32_t i);
/* Number of logged calls of op. */
JHK_API int32_t jtst_LogCount(Jtst_Operation op);

/* Called by jxfr_Transform on this thread, before it maps the points, with the transform and its
 * input matrix, so that a test can see which points each transform receives. Null switches off. */
typedef void (*Jtst_TransformObserver)(const jxfr_XForm* xform, const Jgda_BaseData* in, void* context);
JHK_API void jtst_SetTransformObserver(Jtst_TransformObserver observer, void* context);

JHK_END_DECLS

#endif
