// One model shared by every Python thread: the model itself is only read, and each call maps
// through a kit mapper taken from a pool. Points go through the shared model; a mapper keeps
// the copy it makes for windows, so that the pool makes at most one copy per thread that maps
// windows at the same time.
#ifndef PIECEWISE_PYTHON_MODELPOOL_H
#define PIECEWISE_PYTHON_MODELPOOL_H

#include <memory>
#include <mutex>
#include <vector>

#include "piecewise/kit/Model.h"
#include "piecewise/kit/ModelMapper.h"

namespace piecewise::python {

class ModelPool {
public:
    explicit ModelPool(kit::Model model);

    // A mapper for one call, back in the pool when the lease ends.
    class Lease {
    public:
        Lease(ModelPool& pool, std::unique_ptr<kit::ModelMapper> mapper);
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        kit::ModelMapper& operator*() const { return *mapper; }
        kit::ModelMapper* operator->() const { return mapper.get(); }

    private:
        ModelPool& pool;
        std::unique_ptr<kit::ModelMapper> mapper;
    };

    // Safe from any thread, with or without the GIL.
    Lease Borrow();
    const kit::Model& Model() const { return *model; }

private:
    void Return(std::unique_ptr<kit::ModelMapper> mapper);

    const std::shared_ptr<const kit::Model> model; // never changed while the pool lives
    std::mutex idleLock;
    std::vector<std::unique_ptr<kit::ModelMapper>> idle;
};

} // namespace piecewise::python

#endif
