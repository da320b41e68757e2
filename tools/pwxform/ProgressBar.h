// A progress bar on stderr, drawn only when stderr is a terminal. It moves forward only, and
// takes updates from any thread: GDAL's warper reports from more than one, out of order.
#ifndef PWXFORM_PROGRESSBAR_H
#define PWXFORM_PROGRESSBAR_H

#include <cstdint>
#include <mutex>
#include <string>

namespace pwx {

class ProgressBar {
public:
    explicit ProgressBar(std::string label, bool enabled);
    ~ProgressBar(); // ends the line when something was drawn
    void Update(int64_t done, int64_t total);

private:
    std::string label;
    bool enabled;
    std::mutex mutex; // guards lastPercent and the drawing
    int lastPercent = -1;
};

// True when stderr is a terminal.
bool StderrIsTerminal();

} // namespace pwx

#endif
