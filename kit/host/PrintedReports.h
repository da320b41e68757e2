// Keeps what the class prints about a failure off stderr while it is held, so that the tool can
// say it in its own one line.
#ifndef PIECEWISE_KIT_PRINTEDREPORTS_H
#define PIECEWISE_KIT_PRINTEDREPORTS_H

#include <string>
#include <vector>

namespace piecewise::kit {

// Process-wide while it lives (the host's print sink); make it on the main thread only.
class PrintedReports {
public:
    PrintedReports();
    ~PrintedReports();
    PrintedReports(const PrintedReports&) = delete;
    PrintedReports& operator=(const PrintedReports&) = delete;
    const std::vector<std::string>& Lines() const { return lines; }

private:
    std::vector<std::string> lines;
};

} // namespace piecewise::kit

#endif
