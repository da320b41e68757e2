// Internal: the one way a class operation reports a failure.
#ifndef PIECEWISE_FAILURE_H
#define PIECEWISE_FAILURE_H

#include <cstdint>

#include "hostkit/jerr.h"

namespace piecewise {

// With err given the report goes to *err and *location is cleared (its report now lies
// beneath); otherwise it takes the place of *location.
inline void LeaveReport(Jerr_ErrorReport** err, Jerr_ErrorReport** location, Jerr_ErrorReport* report)
{
    if (err != nullptr) {
        *err = report;
        *location = nullptr;
        return;
    }
    *location = report;
}

// Makes the failure's report, severity 2, with the report in *location chained beneath it, and
// leaves it as LeaveReport does. The report's line is passed in: by default the line of the
// statement that calls this, so that every failing place is told apart by its line; a helper
// that fails on behalf of several callers takes its caller's line as a defaulted argument of its
// own (__builtin_LINE(), which both compilers give, where std::source_location is not in every
// standard library this is built with).
inline void Fail(Jerr_ErrorReport** err, Jerr_ErrorReport** location, const Jtxt_Char* operation,
                 const Jtxt_Char* message, int32_t line = __builtin_LINE())
{
    LeaveReport(err, location, jerr_CreateErrorReport(operation, line, 2, *location, message, nullptr));
}

// The same for a message whose %s shows `text`.
inline void Fail(Jerr_ErrorReport** err, Jerr_ErrorReport** location, const Jtxt_Char* operation,
                 const Jtxt_Char* message, const Jtxt_Char* text, int32_t line = __builtin_LINE())
{
    LeaveReport(err, location, jerr_CreateErrorReport(operation, line, 2, *location, message, text, nullptr));
}

} // namespace piecewise

#endif
