// A progress bar on stderr, drawn only when stderr is a terminal.
#ifndef PIECEWISE_KIT_PROGRESSBAR_H
#define PIECEWISE_KIT_PROGRESSBAR_H

#include <cstdint>
#include <string>

namespace piecewise::kit {

class ProgressBar {
public:
    explicit ProgressBar(std::string label, bool enabled);
    ~ProgressBar(); // ends the line when something was drawn
    void Update(int64_t done, int64_t total);

private:
    std::string label;
    bool enabled;
    int lastPercent = -1;
};

// True when stderr is a terminal.
bool StderrIsTerminal();

} // namespace piecewise::kit

#endif
