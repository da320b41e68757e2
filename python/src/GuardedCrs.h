// A model's CRS on each side, read and set from many threads. Readers run without the GIL (a
// model's bytes are made while other Python threads go on), so a setter must never free text a
// reader is copying: every read takes a whole copy under the lock, every write swaps under it.
#ifndef PIECEWISE_PYTHON_GUARDEDCRS_H
#define PIECEWISE_PYTHON_GUARDEDCRS_H

#include <mutex>
#include <string>
#include <utility>

#include "piecewise/kit/Model.h"

namespace piecewise::python {

class GuardedCrs {
public:
    explicit GuardedCrs(kit::ModelCrs named)
        : crs(std::move(named))
    {}
    // For handing a new model over before any other thread sees it.
    GuardedCrs(GuardedCrs&& other) noexcept
        : crs(std::move(other.crs))
    {}
    GuardedCrs(const GuardedCrs&) = delete;
    GuardedCrs& operator=(const GuardedCrs&) = delete;
    GuardedCrs& operator=(GuardedCrs&&) = delete;

    kit::ModelCrs Get() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return crs;
    }
    // The text is built before the lock is taken, and the old text freed after it is let go.
    void SetInput(std::string text)
    {
        std::lock_guard<std::mutex> guard(lock);
        crs.input.swap(text);
    }
    void SetOutput(std::string text)
    {
        std::lock_guard<std::mutex> guard(lock);
        crs.output.swap(text);
    }

private:
    mutable std::mutex lock;
    kit::ModelCrs crs;
};

} // namespace piecewise::python

#endif
