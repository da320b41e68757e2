// The kit quiets the host's print sink, which is process wide, while it inverts or compares
// models; calls that do either from Python threads take this lock, so that only one runs at a time.
#ifndef PIECEWISE_PYTHON_QUIETREPORTS_H
#define PIECEWISE_PYTHON_QUIETREPORTS_H

#include <mutex>

namespace piecewise::python {

inline std::mutex& QuietReportsLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace piecewise::python

#endif
