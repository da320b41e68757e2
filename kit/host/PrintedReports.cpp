/*
 * Diverts the thread's printed lines into a vector until destruction restores the earlier sink.
 */
#include "host/PrintedReports.h"

namespace piecewise::kit {

namespace {
void Collect(const char* line, void* context)
{
    // Copies the text, so line need not outlive the call.
    static_cast<std::vector<std::string>*>(context)->emplace_back(line);
}
} // namespace

PrintedReports::PrintedReports()
{
    jerr_SetThreadPrintSink(Collect, &lines, &previous, &previousContext);
}

PrintedReports::~PrintedReports()
{
    jerr_SetThreadPrintSink(previous, previousContext, nullptr, nullptr);
}

} // namespace piecewise::kit
