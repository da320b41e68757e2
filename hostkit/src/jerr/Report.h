// Internal to hostkit: the layout of a report. One heap block: the header, then the function
// name and the message as zero-terminated wide texts.
#ifndef HOSTKIT_JERR_REPORT_H
#define HOSTKIT_JERR_REPORT_H

#include <cstdint>

#include "hostkit/jerr.h"

struct Jerr_ErrorReport {
    Jerr_ErrorReport* earlier; // owned: the chain beneath
    int32_t line;
    int32_t severity;
    uint32_t functionLength;
    uint32_t messageLength;
    Jtxt_Char text[1]; // function, 0, message, 0

    const Jtxt_Char* Function() const { return text; }
    const Jtxt_Char* Message() const { return text + functionLength + 1; }
};

namespace hk {

// Releases a report and everything beneath it.
void DeleteReportChain(Jerr_ErrorReport* report);

} // namespace hk

#endif
