// Turns host error reports into the tool's one-line messages.
#ifndef PIECEWISE_KIT_HOSTREPORT_H
#define PIECEWISE_KIT_HOSTREPORT_H

#include <string>

#include "hostkit/jerr.h"
#include "hostkit/jtxt.h"

namespace piecewise::kit {

std::string Utf8(const Jtxt_Char* text);

// The chain's messages, newest first, joined by ": " (a repeated message is shown once).
std::string ReportText(const Jerr_ErrorReport* report);

// When *report is set: releases it and throws Error("context: chain text"), the chain text
// kept as the error's ReportChain.
void ThrowIfReport(Jerr_ErrorReport*& report, const std::string& context);

} // namespace piecewise::kit

#endif
