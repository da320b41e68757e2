// What the shared library exports: the kit is built with hidden symbols, and only what its
// public headers mark is seen by hosts.
#ifndef PIECEWISE_KIT_API_H
#define PIECEWISE_KIT_API_H

#if defined(PIECEWISE_KIT_BUILDING)
#define PIECEWISE_KIT_API __attribute__((visibility("default")))
#else
#define PIECEWISE_KIT_API
#endif

#endif
