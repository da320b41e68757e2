/*
 * Turns C++ errors of the kit into Python exceptions. BindError creates the exception types,
 * stores them in the module and registers a translator. When a kit error reaches Python, the
 * translator keeps the kind it already carries or has Classified derive one from the message text,
 * then raises the matching type with the report chain and, for files, the errno and filename.
 * Classification depends on exact message wording, so a reworded kit message falls back to the
 * plain Error.
 */
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Bindings.h"
#include "KindedError.h"

namespace py = pybind11;

namespace piecewise::python {

namespace {

bool EndsWith(std::string_view text, std::string_view tail)
{
    // The size test must come first: with a shorter text the unsigned subtraction would wrap and
    // substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool StartsWith(std::string_view text, std::string_view head)
{
    // substr stops at the end of text, so a text shorter than head simply compares unequal.
    return text.substr(0, head.size()) == head;
}

// The kit's wording for a file it could not open, read or write: the file, when it is one of
// `paths`, or "" for the output of a warp.
std::optional<std::string> FileFailure(std::string_view message, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        for (const char* failure :
             {": cannot open", ": cannot read", ": cannot write", ": not a regular file", ": is a folder"}) {
            // Path and wording are matched together, so "a.tif" does not claim "a.tiff: cannot
            // open". An empty path is skipped, since it would match a message that begins with the
            // wording itself.
            if (!path.empty() && StartsWith(message, path + failure)) {
                return path;
            }
        }
    }
    if (StartsWith(message, "cannot write the output") || StartsWith(message, "cannot create the output")) {
        // An empty string still means a file failure, just with no path to name; nullopt means it
        // is none.
        return std::string();
    }
    return std::nullopt;
}

py::object NewError(const char* name, const char* doc, const py::object& bases, py::dict members = py::dict())
{
    PyObject* type = PyErr_NewExceptionWithDoc(name, doc, bases.ptr(), members.ptr());
    if (type == nullptr) {
        // A null type means Python has already set an error, which this exception picks up and
        // carries.
        throw py::error_already_set();
    }
    // The call returned a new reference, so it is taken over; borrowing would leak it.
    return py::reinterpret_steal<py::object>(type);
}

// The errno behind a file failure: the one the kit's message names ("cannot write (REASON)"),
// else why the file cannot be looked at or read; 0 when neither tells.
int FailureErrno(std::string_view message, const std::string& path)
{
    // The lowest matching number wins. The parentheses keep a reason from matching inside a longer
    // one: on Linux, "(No space left on device)" gives 28.
    for (int number = 1; number < 134; ++number) {
        const std::string reason = std::string("(") + std::strerror(number) + ")";
        if (message.find(reason) != std::string_view::npos) {
            return number;
        }
    }
    struct stat info;
    // Without this, stat on an empty path would fail and wrongly report a missing file.
    if (path.empty()) {
        return 0;
    }
    // access runs only if stat succeeded, so errno belongs to the call that failed. This looks at
    // the file as it is now, after the failure.
    if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), R_OK) != 0) {
        return errno;
    }
    return 0;
}

// Each name must equal an attribute that BindError sets, since the translator looks the type up by
// it.
const char* PythonName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::File:
        return "FileError";
    case ErrorKind::Crs:
        return "CrsError";
    case ErrorKind::Argument:
        return "ArgumentError";
    case ErrorKind::Failure:
        break;
    }
    return "Error";
}

// A FileError reads as the kit's message, as every other Error does, not as OSError's
// "[Errno N] ..." that its errno and filename would make.
py::dict FileErrorMembers()
{
    py::dict members;
    // Placed in the class's own members, it is found before the one inherited from OSError.
    members["__str__"] = py::reinterpret_borrow<py::object>(PyExc_BaseException).attr("__str__");
    return members;
}

} // namespace

// Never yields the Argument kind; that one has to be set where the error is thrown.
KindedError Classified(const kit::Error& error, const std::vector<std::string>& paths)
{
    std::string_view message = error.what();
    if (std::optional<std::string> file = FileFailure(message, paths)) {
        return KindedError(ErrorKind::File, error.what(), error.ReportChain(), *file);
    }
    if (EndsWith(message, ": not a CRS GDAL knows") || EndsWith(message, ": GDAL cannot write it as WKT")) {
        return KindedError(ErrorKind::Crs, error.what(), error.ReportChain());
    }
    return KindedError(ErrorKind::Failure, error.what(), error.ReportChain());
}

void BindError(py::module_& module)
{
    // Created first because the other three types derive from it.
    py::object base = NewError("piecewise.Error",
                               "Every failure piecewise reports; report_chain holds the host's own reports, newest "
                               "first.",
                               py::reinterpret_borrow<py::object>(PyExc_Exception));
    module.attr("Error") = base;
    module.attr("FileError") =
        NewError("piecewise.FileError",
                 "A file that cannot be opened, read or written; also an OSError (errno and filename set where "
                 "known).",
                 py::make_tuple(base, py::reinterpret_borrow<py::object>(PyExc_OSError)), FileErrorMembers());
    module.attr("CrsError") = NewError("piecewise.CrsError", "A CRS GDAL does not know; also a ValueError.",
                                       py::make_tuple(base, py::reinterpret_borrow<py::object>(PyExc_ValueError)));
    module.attr("ArgumentError") = NewError(
        "piecewise.ArgumentError", "A value the call does not take (a choice, a shape, a size); also a ValueError.",
        py::make_tuple(base, py::reinterpret_borrow<py::object>(PyExc_ValueError)));
    // The types are looked up in the module when raised, so that nothing outlives the interpreter.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                // Anything but a kit::Error escapes this handler, and pybind11 passes it to the
                // other translators.
                std::rethrow_exception(thrown);
            }
        } catch (const kit::Error& e) {
            // The pointer form of the cast gives null for a plain kit::Error instead of throwing.
            const auto* kinded = dynamic_cast<const KindedError*>(&e);
            KindedError classified = kinded != nullptr ? *kinded : Classified(e);
            py::object type = py::module_::import("piecewise._piecewise").attr(PythonName(classified.Kind()));
            // With a single argument OSError leaves errno and filename unset, so they are assigned
            // below.
            py::object instance = type(classified.what());
            instance.attr("report_chain") = classified.ReportChain();
            if (classified.Kind() == ErrorKind::File) {
                const int number = FailureErrno(classified.what(), classified.Path());
                if (number != 0) {
                    instance.attr("errno") = number;
                    instance.attr("strerror") = std::strerror(number);
                }
                instance.attr("filename") =
                    classified.Path().empty() ? py::object(py::none()) : py::object(py::str(classified.Path()));
            }
            PyErr_SetObject(type.ptr(), instance.ptr());
        }
    });
}

} // namespace piecewise::python
