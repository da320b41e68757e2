// What a Python Model holds: the kit model behind its pool of copies, and the CRS on each side.
// The CRS lives here rather than in the pooled model, so that setting it from Python never
// races with a thread copying the model; it is guarded, as readers run without the GIL.
#ifndef PIECEWISE_PYTHON_PYMODEL_H
#define PIECEWISE_PYTHON_PYMODEL_H

#include <memory>
#include <utility>

#include "GuardedCrs.h"
#include "ModelPool.h"

namespace piecewise::python {

struct PyModel {
    explicit PyModel(kit::Model model)
        : crs(model.Crs())
        , pool(std::make_unique<ModelPool>(std::move(model)))
    {}
    PyModel(kit::Model model, kit::ModelCrs named)
        : crs(std::move(named))
        , pool(std::make_unique<ModelPool>(std::move(model)))
    {}

    const kit::Model& Model() const { return pool->Model(); }

    GuardedCrs crs;
    std::unique_ptr<ModelPool> pool;
};

} // namespace piecewise::python

#endif
