// The failures a Python caller can tell apart. Every one is a kit::Error, so that the kit's own
// messages and report chains travel the same way; the kind picks the Python class it becomes.
#ifndef PIECEWISE_PYTHON_KINDEDERROR_H
#define PIECEWISE_PYTHON_KINDEDERROR_H

#include <string>
#include <utility>
#include <vector>

#include "piecewise/kit/Error.h"

namespace piecewise::python {

enum class ErrorKind {
    Failure,  // piecewise.Error: the model or the data cannot give what was asked
    File,     // piecewise.FileError, an OSError: a file cannot be opened, read or written
    Crs,      // piecewise.CrsError, a ValueError: a CRS GDAL does not know
    Argument, // piecewise.ArgumentError, a ValueError: a value the call does not take
};

class KindedError : public kit::Error {
public:
    KindedError(ErrorKind errorKind, const std::string& message, std::string hostReports = {}, std::string file = {})
        : kit::Error(message, std::move(hostReports))
        , kind(errorKind)
        , path(std::move(file))
    {}
    ErrorKind Kind() const { return kind; }
    const std::string& Path() const { return path; } // the file of a File error, when known

private:
    ErrorKind kind;
    std::string path;
};

inline KindedError ArgumentError(const std::string& message)
{
    return KindedError(ErrorKind::Argument, message);
}

// A kit error thrown while reading or writing `paths`, with the kind its message shows: the kit
// words every failed open, read and write of a file as "PATH: cannot ...", and every CRS it
// refuses as "...: not a CRS GDAL knows".
KindedError Classified(const kit::Error& error, const std::vector<std::string>& paths = {});

// Runs a kit call that reads or writes `paths`, its errors classified.
template <typename Call>
auto OnFiles(const std::vector<std::string>& paths, Call&& call)
{
    try {
        return call();
    } catch (const KindedError&) {
        throw;
    } catch (const kit::Error& e) {
        throw Classified(e, paths);
    }
}

template <typename Call>
auto OnFile(const std::string& path, Call&& call)
{
    return OnFiles({path}, std::forward<Call>(call));
}

} // namespace piecewise::python

#endif
