// The PyModel inside a Python object. pybind11 lets Model.__new__ make an instance whose
// __init__ never ran, its storage left raw; every method reaches the model through here, so that
// such an instance, like an object of another type, gets an error rather than a crash.
#ifndef PIECEWISE_PYTHON_HELDMODEL_H
#define PIECEWISE_PYTHON_HELDMODEL_H

#include <pybind11/pybind11.h>

#include "PyModel.h"

namespace piecewise::python {

PyModel& HeldModel(pybind11::handle object);

} // namespace piecewise::python

#endif
