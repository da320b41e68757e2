/*
 * Lends out mappers over one shared model. Borrow takes an idle mapper or makes a new one, and the
 * lease's destructor gives it back through Return. The idle list changes only under idleLock, and
 * the pool must outlive its leases, which refer to it.
 */
#include "ModelPool.h"

#include <new>
#include <utility>

namespace piecewise::python {

ModelPool::ModelPool(kit::Model taken)
    : model(std::make_shared<const kit::Model>(std::move(taken)))
{}

ModelPool::Lease::Lease(ModelPool& owner, std::unique_ptr<kit::ModelMapper> leased)
    : pool(owner)
    , mapper(std::move(leased))
{}

ModelPool::Lease::~Lease()
{
    pool.Return(std::move(mapper));
}

ModelPool::Lease ModelPool::Borrow()
{
    {
        std::lock_guard<std::mutex> guard(idleLock);
        if (!idle.empty()) {
            std::unique_ptr<kit::ModelMapper> mapper = std::move(idle.back());
            idle.pop_back();
            return Lease(*this, std::move(mapper));
        }
    }
    // Made after the lock is dropped, so that other threads can borrow and return meanwhile.
    return Lease(*this, std::make_unique<kit::ModelMapper>(model));
}

void ModelPool::Return(std::unique_ptr<kit::ModelMapper> mapper)
{
    std::lock_guard<std::mutex> guard(idleLock);
    try {
        idle.push_back(std::move(mapper));
    } catch (const std::bad_alloc&) {
        // No room to keep it: the mapper is released, and the next lease makes another.
    }
}

} // namespace piecewise::python
