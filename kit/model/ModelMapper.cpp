/*
 * Maps points through a shared constant model, passing plain mapping straight on and giving window
 * mapping a private copy.
 */
#include "piecewise/kit/ModelMapper.h"

#include <utility>

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

ModelMapper::ModelMapper(std::shared_ptr<const Model> shared)
    : model(std::move(shared))
{
    if (!model) {
        throw Error("a mapper needs a model");
    }
}

ModelMapper::ModelMapper(ModelMapper&&) noexcept = default;
ModelMapper& ModelMapper::operator=(ModelMapper&&) noexcept = default;
ModelMapper::~ModelMapper() = default;

void ModelMapper::Map(std::span<double> xy) const
{
    model->Map(xy);
}

void ModelMapper::MapInverse(std::span<double> xy) const
{
    model->MapInverse(xy);
}

void ModelMapper::MapWindow(const WindowRect& window, std::span<double> points)
{
    // Made on the first call, without a lock, so calls to MapWindow on one mapper must not
    // overlap.
    if (!windowCopy) {
        windowCopy = std::make_unique<Model>(*model);
    }
    kit::MapWindow(*windowCopy, window, points);
}

} // namespace piecewise::kit
