// The parts of the extension module, each adding its names to it.
#ifndef PIECEWISE_PYTHON_BINDINGS_H
#define PIECEWISE_PYTHON_BINDINGS_H

#include <pybind11/pybind11.h>

namespace piecewise::python {

void BindError(pybind11::module_& module);
void BindModel(pybind11::module_& module);
void BindRaster(pybind11::module_& module);
void BindVector(pybind11::module_& module);
void BindCheck(pybind11::module_& module);
void BindWindow(pybind11::module_& module);

} // namespace piecewise::python

#endif
