#include "Bindings.h"

#include "piecewise/kit/Error.h"

namespace py = pybind11;

namespace piecewise::python {

void BindError(py::module_& module)
{
    // A ValueError, so that callers catching bad values catch it; report_chain keeps the
    // host's own reports apart from the context in the message.
    static py::exception<kit::Error> error(module, "Error", PyExc_ValueError);
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const kit::Error& e) {
            py::object type = py::reinterpret_borrow<py::object>(error.ptr());
            py::object instance = type(e.what());
            instance.attr("report_chain") = e.ReportChain();
            PyErr_SetObject(error.ptr(), instance.ptr());
        }
    });
}

} // namespace piecewise::python
