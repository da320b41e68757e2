// Internal to hostkit: what every entry point is built from.
//
// Rules for an entry point (a JHK_API function):
// - Its work goes through one hk::Entry call: the helper logs the call, acts on an injected fault
//   and runs the body, all inside its guard, which turns std::bad_alloc and any other exception
//   into a report naming the entry point and the line of its Entry call, and the failure value.
// - It never calls another public entry point: it calls the internal functions behind them, so
//   that the log and the fault plan see only the host program's own calls.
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
// For a block whose fields must be read before it goes (the blocks it holds): takes a live block
// of that kind out of the registry with one lookup and returns true; false (nothing taken, no
// misuse counted) otherwise. A taken block is no longer live; it must end in FreeTaken().
bool TakeBlock(void* block, Jtst_Resource kind);
// Frees a block that TakeBlock() took under that kind.
void FreeTaken(void* block, Jtst_Resource kind);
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

// How an entry point takes a fault the plan injects into it.
enum class Faults {
    kFail,       // leaves the injected report when the mode says so, fails when it skips work
    kReportOnly, // a release: leaves the report when the mode says so, and releases regardless
    kLoneReport, // as kReportOnly for a release whose report never has one beneath it: only into
                 // an empty *err
    kSilent,     // has no report to leave (the heap, the report service): any fault fails it
    kNone,       // only logged: a planned fault is used up and changes nothing
};

// One call as the log and the fault plan see it.
struct Call {
    Jtst_Operation op;
    const void* object = nullptr;
    const void* other = nullptr;
    int64_t arg1 = 0;
    int64_t arg2 = 0;
    Faults faults = Faults::kFail;
};

// For a process where some thread has its log, plan or observer on: logs the call when the
// log is on and tells the mode of a planned fault that triggers for it, or 0.
int EnterPlanned(Jtst_Operation op, const void* object, const void* other, int64_t arg1, int64_t arg2);
// Acts on a fault of that mode as `faults` says: leaves the injected fault's report (function:
// the operation's name, message "injected fault") and tells whether the call goes on.
bool ActOnFault(int mode, Jtst_Operation op, Faults faults, Jerr_ErrorReport** err);
// Calls the thread's transform observer, if any.
void ObserveTransform(const jxfr_XForm* xform, const Jgda_BaseData* in);

// ---- The entry helper ----------------------------------------------------------------------
// Leaves the report for the exception being handled: "No memory" for std::bad_alloc, what() for
// any other std::exception, "Unexpected failure" otherwise. Only inside a catch block.
void ReportCaught(Jerr_ErrorReport** err, const char* function, int32_t line) noexcept;

// While no thread has a log, plan or observer on, the entry costs one load and a predictable
// branch before the body. The call's fields go on in registers, so that it is never stored.
inline bool Admit(const Call& call, Jerr_ErrorReport** err)
{
    if (__builtin_expect(g_activeThreads.load(std::memory_order_relaxed) == 0, 1)) {
        return true;
    }
    const int mode = EnterPlanned(call.op, call.object, call.other, call.arg1, call.arg2);
    return mode == 0 || ActOnFault(mode, call.op, call.faults, err);
}

// The whole of an entry point: the call is logged and checked against the fault plan, then
// body() runs; `failure` is returned for a fault that skips the work and for anything thrown,
// which becomes a report in *err (when err is given) from `function` at the caller's line.
template <typename Result, typename Body>
Result Entry(const char* function, const Call& call, Jerr_ErrorReport** err, Result failure, Body&& body,
             int32_t line = __builtin_LINE()) noexcept
{
    try {
        if (!Admit(call, err)) {
            return failure;
        }
        return std::forward<Body>(body)();
    } catch (...) {
        ReportCaught(err, function, line);
    }
    return failure;
}

// The same for an entry point that returns nothing.
template <typename Body>
void Entry(const char* function, const Call& call, Jerr_ErrorReport** err, Body&& body,
           int32_t line = __builtin_LINE()) noexcept
{
    try {
        if (!Admit(call, err)) {
            return;
        }
        std::forward<Body>(body)();
    } catch (...) {
        ReportCaught(err, function, line);
    }
}

} // namespace hk

// Reports a failure of the current entry point at this line.
#define HK_FAIL(err, function, message) ::hk::Fail((err), (function), __LINE__, (message))
#define HK_FAILF(err, function, ...) ::hk::Failf((err), (function), __LINE__, __VA_ARGS__)

#endif
