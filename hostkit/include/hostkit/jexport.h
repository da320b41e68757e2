/* Visibility and linkage for the host toolkit's C API. */
#ifndef HOSTKIT_JEXPORT_H
#define HOSTKIT_JEXPORT_H

#if defined(HOSTKIT_BUILDING)
#define JHK_API __attribute__((visibility("default")))
#else
#define JHK_API
#endif

#ifdef __cplusplus
#define JHK_BEGIN_DECLS extern "C" {
#define JHK_END_DECLS }
#else
#define JHK_BEGIN_DECLS
#define JHK_END_DECLS
#endif

#endif
