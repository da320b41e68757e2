// Internal: the one way a class operation reports a failure.
#ifndef PIECEWISE_FAILURE_H
#define PIECEWISE_FAILURE_H

#include <cstdint>

#include "hostkit/jerr.h"

namespace piecewise {

// Makes the failure's report, severity 2, with the report in *location chained beneath it.
// With err given it goes to *err and *location is cleared (its report now lies beneath);
// otherwise it takes the place of *location. Further arguments fill the message's %s and %d.
template <typename... Args>
inline void FailAt(Jerr_ErrorReport** err, Jerr_ErrorReport** location, const Jtxt_Char* operation, int32_t line,
                   const Jtxt_Char* message, Args... args)
{
    Jerr_ErrorReport* report = jerr_CreateErrorReport(operation, line, 2, *location, message, args..., nullptr);
    if (err != nullptr) {
        *err = report;
        *location = nullptr;
        return;
    }
    *location = report;
}

} // namespace piecewise

// Records the source line of the reporting statement, so that every failing place is distinct.
#define PW_FAIL(err, location, operation, ...) ::piecewise::FailAt((err), (location), (operation), __LINE__, __VA_ARGS__)

#endif
