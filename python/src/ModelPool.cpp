#include "ModelPool.h"

#include <new>
#include <utility>

namespace piecewise::python {

ModelPool::ModelPool(kit::Model taken)
    : model(std::move(taken))
{}

ModelPool::Lease::Lease(ModelPool& owner, std::unique_ptr<kit::Model> leased)
    : pool(owner)
    , copy(std::move(leased))
{}

ModelPool::Lease::~Lease()
{
    pool.Return(std::move(copy));
}

ModelPool::Lease ModelPool::Borrow()
{
    {
        std::lock_guard<std::mutex> guard(idleLock);
        if (!idle.empty()) {
            std::unique_ptr<kit::Model> copy = std::move(idle.back());
            idle.pop_back();
            return Lease(*this, std::move(copy));
        }
    }
    // Copied outside the lock: a large model takes a while, and readers of it may run together.
    return Lease(*this, std::make_unique<kit::Model>(model));
}

void ModelPool::Return(std::unique_ptr<kit::Model> copy)
{
    std::lock_guard<std::mutex> guard(idleLock);
    try {
        idle.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        // No room to keep it: the copy is released, and the next lease makes another.
    }
}

} // namespace piecewise::python
