// Internal to hostkit: what every entry point is built from.
//
// Rules for an entry point (a JHK_API function):
// - It starts with HK_ENTER (or hk::Enter) so that the call log and the fault plan see it, and
//   acts on an injected fault before doing anything else.
// - It never calls another public entry point: it calls the internal functions behind them, so
//   that the log and the fault plan see only the host program's own calls.
// - Nothing thrown leaves it: its body runs inside hk::Guard, which turns std::bad_alloc and any
//   other exception into a report and the failure value.
// - Every block it hands out comes from hk::Allocate with the right resource kind, so that the
//   live counters show what is left over.
#ifndef HOSTKIT_SUPPORT_SUPPORT_H
#define HOSTKIT_SUPPORT_SUPPORT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#include "hostkit/jerr.h"
#include "hostkit/testing.h"

namespace hk {

// ---- Heap with live counters -------------------------------------------------------------
// A zero-filled block counted under `kind`, or null when memory is short or count * size
// overflows. Never null for a size of 0. Release with Release(); `kind` must match.
void* Allocate(std::size_t count, std::size_t size, Jtst_Resource kind);
// Releases a block from Allocate; null is accepted. Returns false (and counts a misuse) when the
// pointer is not a live block of that kind, in which case nothing is released.
bool Release(void* block, Jtst_Resource kind);
// True when block is a live block from Allocate counted under kind.
bool IsLiveBlock(const void* block, Jtst_Resource kind);
// The kind of a live block, or JTST_RESOURCE_KINDS when it is not one.
Jtst_Resource BlockKind(const void* block);

// For resources that are not heap blocks themselves (none today; kept for services that own
// memory from elsewhere).
void CountUp(Jtst_Resource kind);
void CountDown(Jtst_Resource kind);
void CountMisuse();

// ---- Reports -----------------------------------------------------------------------------
// A new report with a ready message (no format expansion); null when memory is short, in which
// case `earlier` is released.
Jerr_ErrorReport* NewReport(const Jtxt_Char* function, int32_t line, int32_t severity, Jerr_ErrorReport* earlier,
                            const Jtxt_Char* message);
// Leaves a report made from a UTF-8 message in *err, with what *err held chained beneath.
// A null err is accepted: the report is then not made.
void Fail(Jerr_ErrorReport** err, const char* function, int32_t line, const char* message);
// The same with a printf-style UTF-8 format (%s for const char*, %d, %g, %zu ...).
void Failf(Jerr_ErrorReport** err, const char* function, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// ---- Call log and fault plan -------------------------------------------------------------
// Number of threads whose log, plan or observer is on.
extern std::atomic<int> g_activeThreads;
// Enter for a process where some thread has its log, plan or observer on.
int EnterPlanned(Jtst_Operation op, const void* object, const void* other, int64_t arg1, int64_t arg2);

// Logs the call when the log is on and tells whether a planned fault triggers for it.
// Returns 0 when the call goes on normally, else the fault's mode. Inline, so that while no
// thread has a log, plan or observer on, an entry point pays one load and a predictable branch.
inline int Enter(Jtst_Operation op, const void* object, const void* other, int64_t arg1, int64_t arg2)
{
    if (__builtin_expect(g_activeThreads.load(std::memory_order_relaxed) == 0, 1)) {
        return 0;
    }
    return EnterPlanned(op, object, other, arg1, arg2);
}
// Leaves the injected fault's report (function: the operation's name, message "injected fault").
void InjectedReport(Jerr_ErrorReport** err, Jtst_Operation op);
// Calls the thread's transform observer, if any.
void ObserveTransform(const jxfr_XForm* xform, const Jgda_BaseData* in);

// True when the mode makes the call do nothing and return its failure value.
inline bool FaultSkipsWork(int mode) { return mode == JTST_FAULT_NULL || mode == JTST_FAULT_BOTH; }
// True when the mode leaves a report.
inline bool FaultReports(int mode) { return mode == JTST_FAULT_REPORT || mode == JTST_FAULT_BOTH; }

// ---- The guard ----------------------------------------------------------------------------
// Runs body(); anything thrown becomes a report in *err (when err is given) and `failure`.
template <typename Result, typename Body>
Result Guard(Jerr_ErrorReport** err, const char* function, Result failure, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        Fail(err, function, __LINE__, "No memory");
    } catch (const std::exception& e) {
        Fail(err, function, __LINE__, e.what());
    } catch (...) {
        Fail(err, function, __LINE__, "Unexpected failure");
    }
    return failure;
}

template <typename Body>
void GuardVoid(Jerr_ErrorReport** err, const char* function, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        Fail(err, function, __LINE__, "No memory");
    } catch (const std::exception& e) {
        Fail(err, function, __LINE__, e.what());
    } catch (...) {
        Fail(err, function, __LINE__, "Unexpected failure");
    }
}

} // namespace hk

// Reports a failure of the current entry point at this line.
#define HK_FAIL(err, function, message) ::hk::Fail((err), (function), __LINE__, (message))
#define HK_FAILF(err, function, ...) ::hk::Failf((err), (function), __LINE__, __VA_ARGS__)

#endif
