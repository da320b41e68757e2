/*
 * Builds the _piecewise extension module by letting each binder add its names in turn.
 */
#include "Bindings.h"

PYBIND11_MODULE(_piecewise, module)
{
    module.doc() = "Piecewise models over NumPy arrays; use the piecewise package rather than this module.";
    piecewise::python::BindError(module);
    piecewise::python::BindModel(module);
    piecewise::python::BindRaster(module);
}
