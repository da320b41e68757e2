// Keeps what the class prints about a failure off stderr while it is held, so that the kit can
// say it in its own one line.
#ifndef PIECEWISE_KIT_PRINTEDREPORTS_H
#define PIECEWISE_KIT_PRINTEDREPORTS_H

#include <string>
#include <vector>

#include "hostkit/jerr.h"

namespace piecewise::kit {

// Only the calling thread's prints while it lives (the host's thread print sink): the host's
// process-wide sink, other threads and an outer holder on this thread keep theirs, and get them
// back when it ends. Lives on one thread.
class PrintedReports {
public:
    PrintedReports();
    ~PrintedReports();
    PrintedReports(const PrintedReports&) = delete;
    PrintedReports& operator=(const PrintedReports&) = delete;
    const std::vector<std::string>& Lines() const { return lines; }

private:
    std::vector<std::string> lines;
    Jerr_PrintSink previous = nullptr; // the thread's sink before this one, put back at the end
    void* previousContext = nullptr;
};

} // namespace piecewise::kit

#endif
