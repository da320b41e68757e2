// Mapping through one model from many threads at once: each thread owns a ModelMapper, and every
// mapper shares the one model, which nothing may change while they live. Points go through the
// shared model itself, whose index is made once and then only read, so a mapper costs next to
// nothing. A window needs the class object's appended affine, which a window call sets: for
// windows a mapper makes its own copy of the model, once, on its first window.
#ifndef PIECEWISE_KIT_MODELMAPPER_H
#define PIECEWISE_KIT_MODELMAPPER_H

#include <memory>
#include <span>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/ModelWindow.h"

namespace piecewise::kit {

class PIECEWISE_KIT_API ModelMapper {
public:
    // Throws Error for a null model.
    explicit ModelMapper(std::shared_ptr<const Model> shared);
    ModelMapper(const ModelMapper&) = delete;
    ModelMapper& operator=(const ModelMapper&) = delete;
    ModelMapper(ModelMapper&&) noexcept;
    ModelMapper& operator=(ModelMapper&&) noexcept;
    ~ModelMapper();

    // As Model::Map and Model::MapInverse.
    void Map(std::span<double> xy) const;
    void MapInverse(std::span<double> xy) const;
    // As kit::MapWindow, through this mapper's own copy of the model.
    void MapWindow(const WindowRect& window, std::span<double> points);

    const Model& Shared() const { return *model; }

private:
    std::shared_ptr<const Model> model;
    std::unique_ptr<Model> windowCopy; // made by the first window
};

} // namespace piecewise::kit

#endif
