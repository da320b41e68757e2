// What a Python Model holds: the kit model behind its pool of copies, and the CRS its source
// named, if any (model files carry none).
#ifndef PIECEWISE_PYTHON_PYMODEL_H
#define PIECEWISE_PYTHON_PYMODEL_H

#include <memory>
#include <optional>
#include <string>

#include "ModelPool.h"

namespace piecewise::python {

struct PyModel {
    explicit PyModel(kit::Model model, std::optional<std::string> crsName = std::nullopt)
        : pool(std::make_unique<ModelPool>(std::move(model)))
        , crs(std::move(crsName))
    {}

    const kit::Model& Model() const { return pool->Model(); }

    std::unique_ptr<ModelPool> pool;
    std::optional<std::string> crs;
};

} // namespace piecewise::python

#endif
