// One model shared by every Python thread: the model itself is only read, and each call maps
// through a copy taken from a pool, so that calls on many threads never share a copy.
#ifndef PIECEWISE_PYTHON_MODELPOOL_H
#define PIECEWISE_PYTHON_MODELPOOL_H

#include <memory>
#include <mutex>
#include <vector>

#include "piecewise/kit/Model.h"

namespace piecewise::python {

class ModelPool {
public:
    explicit ModelPool(kit::Model model);

    // A copy for one call, back in the pool when the lease ends.
    class Lease {
    public:
        Lease(ModelPool& pool, std::unique_ptr<kit::Model> copy);
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        kit::Model& operator*() const { return *copy; }
        kit::Model* operator->() const { return copy.get(); }

    private:
        ModelPool& pool;
        std::unique_ptr<kit::Model> copy;
    };

    // Safe from any thread, with or without the GIL; the first lease on a new thread copies.
    Lease Borrow();
    const kit::Model& Model() const { return model; }

private:
    void Return(std::unique_ptr<kit::Model> copy);

    const kit::Model model; // never mapped: copies are made from it while others map
    std::mutex idleLock;
    std::vector<std::unique_ptr<kit::Model>> idle;
};

} // namespace piecewise::python

#endif
