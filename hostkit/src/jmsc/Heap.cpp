// The public heap: blocks for host programs and the arrays they hang into objects.
#include "hostkit/jmsc.h"

#include "jerr/Report.h"
#include "support/Support.h"

namespace {

constexpr const char* kCalloc = "jmsc_HeapCalloc";
constexpr const char* kFree = "jmsc_HeapFree";

} // namespace

extern "C" {

JHK_API void* jmsc_HeapCalloc(size_t count, size_t size)
{
    const hk::Call call{JTST_jmsc_HeapCalloc, nullptr, nullptr, static_cast<int64_t>(count), static_cast<int64_t>(size),
                        hk::Faults::kSilent};
    return hk::Entry<void*>(kCalloc, call, nullptr, nullptr,
                            [&] { return hk::Allocate(count, size, JTST_HEAP_BLOCKS); });
}

JHK_API void jmsc_HeapFree(void* block)
{
    hk::Entry(kFree, {JTST_jmsc_HeapFree, block, nullptr, 0, 0, hk::Faults::kNone}, nullptr, [&] {
        if (block == nullptr) {
            return;
        }
        // Reports are heap blocks too; releasing one here releases whatever lies beneath it as well.
        if (hk::BlockKind(block) == JTST_REPORTS) {
            hk::DeleteReportChain(static_cast<Jerr_ErrorReport*>(block));
            return;
        }
        hk::Release(block, JTST_HEAP_BLOCKS);
    });
}

} // extern "C"
