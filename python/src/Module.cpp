#include "Bindings.h"

PYBIND11_MODULE(_piecewise, module)
{
    module.doc() = "Piecewise models over NumPy arrays; use the piecewise package rather than this module.";
    // The docstrings carry signatures with the types Python users pass (array_like, not the
    // binding's handle); the stubs carry the same for editors.
    pybind11::options options;
    options.disable_function_signatures();
    piecewise::python::BindError(module);
    piecewise::python::BindModel(module);
    piecewise::python::BindRaster(module);
    piecewise::python::BindVector(module);
    piecewise::python::BindCheck(module);
    piecewise::python::BindWindow(module);
}
