/*
 * Collects the lines the host prints into a vector by installing itself as the print sink for its
 * lifetime.
 */
#include "host/PrintedReports.h"

#include "hostkit/jerr.h"

namespace piecewise::kit {

namespace {
void Collect(const char* line, void* context)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(line);
}
} // namespace

PrintedReports::PrintedReports()
{
    // The host keeps the address of lines, so the object must not be copied.
    jerr_SetPrintSink(Collect, &lines);
}

PrintedReports::~PrintedReports()
{
    // Clears the sink; one set earlier is not restored.
    jerr_SetPrintSink(nullptr, nullptr);
}

} // namespace piecewise::kit
