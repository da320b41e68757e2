// The call log, the fault plan and the transform observer: per thread, off by default.
#include <atomic>
#include <vector>

#include "support/Support.h"

namespace hk {

// Counts threads, not features: a thread with its log on and two faults pending adds 1. Relaxed
// ordering is enough, because a thread needs to see only its own increments here and the plan it
// then reads is thread-local.
std::atomic<int> g_activeThreads{0};

namespace {

struct PlannedFault {
    Jtst_Operation op;
    int32_t remaining; // calls of op still to come before this one fails
    Jtst_FaultMode mode;
};

struct ThreadPlan {
    bool logging = false;
    std::vector<Jtst_Call> log;
    std::vector<PlannedFault> faults;
    Jtst_TransformObserver observer = nullptr;
    void* observerContext = nullptr;
    bool counted = false; // whether this thread is counted in g_activeThreads

    // Leftover log entries do not count as activity: after jtst_LogEnd they stay readable while
    // the thread is inactive.
    bool Active() const { return logging || !faults.empty() || observer != nullptr; }
    ~ThreadPlan();
};

ThreadPlan::~ThreadPlan()
{
    // A thread that ends with its log on or faults pending gives its 1 back here. Without this the
    // count would never return to 0, and entries on the remaining threads would keep taking the
    // slow path.
    if (counted) {
        g_activeThreads.fetch_sub(1, std::memory_order_relaxed);
    }
}

ThreadPlan& Plan()
{
    // Built on a thread's first use and destroyed when the thread exits. It needs no lock, and a
    // fault planned on one thread cannot hit calls made by another.
    thread_local ThreadPlan plan;
    return plan;
}

// Must follow each change to logging, faults or observer. The counted flag makes repeats harmless:
// two jtst_LogBegin calls in a row add 1 once, and it is taken off when log, faults and observer
// are all off.
void UpdateActive(ThreadPlan& plan)
{
    bool active = plan.Active();
    if (active && !plan.counted) {
        g_activeThreads.fetch_add(1, std::memory_order_relaxed);
        plan.counted = true;
    } else if (!active && plan.counted) {
        g_activeThreads.fetch_sub(1, std::memory_order_relaxed);
        plan.counted = false;
    }
}

// Indexed by the Jtst_Operation value, so the order must match the enum. One name too few leaves a
// null in the last slot, which jtst_OperationName would return; one too many does not compile.
const char* const kOperationNames[JTST_OPERATION_COUNT] = {
    "(none)",
    "jmsc_HeapCalloc",
    "jmsc_HeapFree",
    "jerr_CreateErrorReport",
    "jerr_DeleteErrorReportEx",
    "jerr_PrintErrorReport",
    "jtxt_Text_strcmp",
    "jgda_BaseDataCreate",
    "jgda_BaseDataDelete",
    "jfga_CoordBlockPtrCreate",
    "jfga_BaseCoordBlockCreate",
    "jfga_CoordBlockDelete",
    "jxfr_XFormCreate",
    "jxfr_XFormAddTitle",
    "jxfr_XFormCopy",
    "jxfr_XFormFree",
    "jxfr_XFormInvert",
    "jxfr_XFormIsSame",
    "jxfr_XFormIsUsable",
    "jxfr_Transform",
    "jxfr_XFormConvertToMIFable",
    "jxfr_XFormConvertFromMIFable",
    "jmos_RegionFromVertices",
    "jmos_SingleCoordBlockToRegion",
    "jmos_RegionCopy",
    "jmos_RegionFree",
    "jmos_PointInsidePoly",
    "jmos_PolyIntersect",
    "jmos_PolygonToCoordinateBlock",
    "jmif_DictionaryCreate",
    "jmif_DictionaryDestroy",
    "jmif_DesignCreate",
    "jmif_DesignCopy",
    "jmif_DesignDestroy",
    "jmif_ObjectAllocate",
    "jmif_ObjectCopy",
    "jmif_ObjectFree",
    "jmif_JmifStringFromJmifString",
    "jmif_MIFObjectCopyContents",
    "jmif_TextSet",
    "jmif_ContentsSet",
    "jmif_ObjectEncode",
    "jmif_ObjectDecode",
    "jmif_ObjectStore",
    "jmif_ObjectLoad",
};

int EnterActive(Jtst_Operation op, const void* object, const void* other, int64_t arg1, int64_t arg2)
{
    ThreadPlan& plan = Plan();
    if (plan.logging) {
        plan.log.push_back(Jtst_Call{op, object, other, arg1, arg2});
    }
    int mode = 0;
    for (std::size_t i = 0; i < plan.faults.size(); ++i) {
        PlannedFault& fault = plan.faults[i];
        if (fault.op != op) {
            continue;
        }
        // Each pending fault for this operation counts the call, so nth runs from the moment of
        // planning: a 3 goes to 2, 1, 0 and fires on the third call.
        if (--fault.remaining > 0) {
            continue;
        }
        if (mode != 0) {
            fault.remaining = 1; // two faults planned for one call: the second takes the next call
            continue;
        }
        mode = fault.mode;
        plan.faults.erase(plan.faults.begin() + static_cast<std::ptrdiff_t>(i));
        // The erase moved the next fault into slot i, so i steps back to visit it. From 0 it wraps
        // to the largest size_t, and the loop's ++i brings it back to 0.
        --i;
    }
    // Using up the last fault may leave nothing switched on, which returns this thread to the fast
    // path.
    UpdateActive(plan);
    return mode;
}

void InjectedReport(Jerr_ErrorReport** err, Jtst_Operation op)
{
    Fail(err, jtst_OperationName(op), 0, "injected fault");
}

} // namespace

int EnterPlanned(Jtst_Operation op, const void* object, const void* other, int64_t arg1, int64_t arg2)
{
    // The nonzero count that led here may belong to another thread, so this thread's own plan
    // decides.
    if (!Plan().Active()) {
        return 0;
    }
    return EnterActive(op, object, other, arg1, arg2);
}

bool ActOnFault(int mode, Jtst_Operation op, Faults faults, Jerr_ErrorReport** err)
{
    // Reporting and skipping are independent. Under kFail, JTST_FAULT_REPORT leaves a report yet
    // lets the body run, JTST_FAULT_NULL skips it without a report, and JTST_FAULT_BOTH does both.
    const bool reports = mode == JTST_FAULT_REPORT || mode == JTST_FAULT_BOTH;
    const bool skips = mode == JTST_FAULT_NULL || mode == JTST_FAULT_BOTH;
    switch (faults) {
    case Faults::kFail:
        if (reports) {
            InjectedReport(err, op);
        }
        return !skips;
    case Faults::kReportOnly:
        if (reports) {
            InjectedReport(err, op);
        }
        return true;
    case Faults::kLoneReport:
        if (reports && err != nullptr && *err == nullptr) {
            InjectedReport(err, op);
        }
        return true;
    case Faults::kSilent:
        return false;
    case Faults::kNone:
        return true;
    }
    return true;
}

void ObserveTransform(const jxfr_XForm* xform, const Jgda_BaseData* in)
{
    if (g_activeThreads.load(std::memory_order_relaxed) == 0) {
        return;
    }
    ThreadPlan& plan = Plan();
    if (plan.observer != nullptr) {
        plan.observer(xform, in, plan.observerContext);
    }
}

} // namespace hk

using hk::Plan;

extern "C" {

JHK_API const char* jtst_OperationName(Jtst_Operation op)
{
    if (op < 0 || op >= JTST_OPERATION_COUNT) {
        return "(unknown operation)";
    }
    return hk::kOperationNames[op];
}

JHK_API void jtst_FailCall(Jtst_Operation op, int32_t nth, Jtst_FaultMode mode)
{
    if (op <= JTST_OP_NONE || op >= JTST_OPERATION_COUNT || nth < 1) {
        return;
    }
    if (mode != JTST_FAULT_REPORT && mode != JTST_FAULT_NULL && mode != JTST_FAULT_BOTH) {
        return;
    }
    hk::ThreadPlan& plan = Plan();
    plan.faults.push_back(hk::PlannedFault{op, nth, mode});
    hk::UpdateActive(plan);
}

JHK_API int32_t jtst_PendingFaults(void)
{
    return static_cast<int32_t>(Plan().faults.size());
}

JHK_API void jtst_ClearFaults(void)
{
    hk::ThreadPlan& plan = Plan();
    plan.faults.clear();
    hk::UpdateActive(plan);
}

JHK_API void jtst_LogBegin(void)
{
    hk::ThreadPlan& plan = Plan();
    // Entries are dropped at the start of a log, not at its end, so that they can be read in
    // between.
    plan.log.clear();
    plan.logging = true;
    hk::UpdateActive(plan);
}

JHK_API void jtst_LogEnd(void)
{
    hk::ThreadPlan& plan = Plan();
    plan.logging = false;
    hk::UpdateActive(plan);
}

JHK_API int32_t jtst_LogSize(void)
{
    return static_cast<int32_t>(Plan().log.size());
}

JHK_API Jtst_Call jtst_LogAt(int32_t i)
{
    const hk::ThreadPlan& plan = Plan();
    if (i < 0 || static_cast<std::size_t>(i) >= plan.log.size()) {
        return Jtst_Call{JTST_OP_NONE, nullptr, nullptr, 0, 0};
    }
    return plan.log[static_cast<std::size_t>(i)];
}

JHK_API int32_t jtst_LogCount(Jtst_Operation op)
{
    int32_t n = 0;
    for (const Jtst_Call& call : Plan().log) {
        n += call.op == op ? 1 : 0;
    }
    return n;
}

JHK_API void jtst_SetTransformObserver(Jtst_TransformObserver observer, void* context)
{
    hk::ThreadPlan& plan = Plan();
    plan.observer = observer;
    // Kept as a bare pointer: whatever the observer reads through it must outlive the observer's
    // registration.
    plan.observerContext = context;
    hk::UpdateActive(plan);
}

} // extern "C"
