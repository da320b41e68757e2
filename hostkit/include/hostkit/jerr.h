/* Common service: error reports.
 *
 * An error argument is the address of a report pointer: untouched on success, given a new report
 * on failure. Callers test that pointer, not the result. The holder of a report owns its chain. */
#ifndef HOSTKIT_JERR_H
#define HOSTKIT_JERR_H

#include <stdint.h>

#include "hostkit/jexport.h"
#include "hostkit/jtxt.h"

JHK_BEGIN_DECLS

typedef struct Jerr_ErrorReport Jerr_ErrorReport; /* opaque */

/* A new report owning `earlier` (which may be null). The message is `format` with `%s` (a wide
 * text, null shown as "(null)"), `%d` (an int) and `%%` replaced by the variadic arguments; the
 * argument list ends with a null pointer. A null function or format gives an empty text.
 * One heap block per report, texts inline. Returns null only when memory is short; `earlier` is
 * then released, so that a chain is never lost silently. */
JHK_API Jerr_ErrorReport* jerr_CreateErrorReport(const Jtxt_Char* function, int32_t line, int32_t severity,
                                                 Jerr_ErrorReport* earlier, const Jtxt_Char* format, ...);

/* Releases the whole chain and sets *report to null. Null and a null *report are accepted. */
JHK_API void jerr_DeleteErrorReportEx(Jerr_ErrorReport** report);

/* Writes the chain, newest first, one line per report, to the sink (stderr unless one is set).
 * The caller keeps the report. The two integers are reserved and must be 0. */
JHK_API void jerr_PrintErrorReport(const Jerr_ErrorReport* report, int32_t reserved1, int32_t reserved2);

/* Where jerr_PrintErrorReport writes: each line as UTF-8 without the newline.
 * A null sink restores stderr. Process-wide; set it before threads print. */
typedef void (*Jerr_PrintSink)(const char* line, void* context);
JHK_API void jerr_SetPrintSink(Jerr_PrintSink sink, void* context);

/* Where jerr_PrintErrorReport writes on the calling thread only, ahead of the process-wide sink:
 * for a library that keeps the reports of one of its calls without taking the host's sink away.
 * A null sink leaves the thread to the process-wide sink (or stderr). The thread sink it replaces
 * (null when there was none) is stored in *previous and *previousContext, each when not null, so
 * that the caller can put it back; nested callers on one thread thus restore in turn. Other
 * threads and the process-wide sink are untouched. */
JHK_API void jerr_SetThreadPrintSink(Jerr_PrintSink sink, void* context, Jerr_PrintSink* previous,
                                     void** previousContext);

/* Read access; a null report gives null or 0. The texts belong to the report. */
JHK_API const Jtxt_Char* jerr_ErrorReportFunction(const Jerr_ErrorReport* report);
JHK_API int32_t jerr_ErrorReportLine(const Jerr_ErrorReport* report);
JHK_API int32_t jerr_ErrorReportSeverity(const Jerr_ErrorReport* report);
JHK_API const Jtxt_Char* jerr_ErrorReportMessage(const Jerr_ErrorReport* report);
JHK_API const Jerr_ErrorReport* jerr_ErrorReportEarlier(const Jerr_ErrorReport* report);

JHK_END_DECLS

#endif
