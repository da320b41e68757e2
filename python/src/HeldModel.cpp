/*
 * Turns a Python handle into a reference to the C++ model stored in it, checking first the type
 * and then that the holder was constructed, and only after that reading the stored pointer.
 */
#include "HeldModel.h"

#include <string>
#include <typeinfo>

#include "piecewise/kit/Error.h"

namespace py = pybind11;

namespace piecewise::python {

PyModel& HeldModel(py::handle object)
{
    if (!py::isinstance<PyModel>(object)) {
        throw py::type_error("expected a piecewise.Model, got " +
                             py::str(py::type::handle_of(object)).cast<std::string>());
    }
    auto* instance = reinterpret_cast<py::detail::instance*>(object.ptr());
    py::detail::value_and_holder held = instance->get_value_and_holder(py::detail::get_type_info(typeid(PyModel)));
    if (!held.holder_constructed()) {
        throw kit::Error("the model was never made: use Model(), Model.fit, Model.load and the like");
    }
    // The reference points at storage the Python object owns, so it is valid only while that
    // object lives.
    return *static_cast<PyModel*>(held.value_ptr());
}

} // namespace piecewise::python
