/*
 * Draws a one-line progress bar on stderr, returning to the start of the line and overprinting it
 * each time the whole percentage rises.
 */
#include "ProgressBar.h"

#include <cstdio>

#include <unistd.h>

namespace pwx {

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

ProgressBar::ProgressBar(std::string text, bool on)
    : label(std::move(text))
    , enabled(on)
{}

ProgressBar::~ProgressBar()
{
    if (enabled && lastPercent >= 0) {
        std::fputc('\n', stderr);
    }
}

void ProgressBar::Update(int64_t done, int64_t total)
{
    if (!enabled || total <= 0) {
        return;
    }
    int percent = static_cast<int>(100 * done / total);
    std::lock_guard<std::mutex> lock(mutex);
    // lastPercent starts at -1, so 0% still gets drawn once.
    if (percent <= lastPercent) {
        return;
    }
    lastPercent = percent;
    constexpr int width = 40;
    // Rounds down: 37% gives 14 marks, and 26 spaces keep the closing bracket in place.
    int filled = percent * width / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label.c_str(), filled, "########################################",
                 width - filled, "", percent);
    std::fflush(stderr);
}

} // namespace pwx
