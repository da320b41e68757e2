// The CRS a model's source file names, kept beside the model since model files hold none.
#ifndef PIECEWISE_PYTHON_SOURCECRS_H
#define PIECEWISE_PYTHON_SOURCECRS_H

#include <optional>
#include <string>

namespace piecewise::python {

// A triangulation's output_crs; nothing for a file without one or one that cannot be read (the
// import that follows reports what is wrong with it).
std::optional<std::string> TriangulationCrs(const std::string& path);
// A georeferencer .points file's "#CRS: ..." first line, when it has text after the colon.
std::optional<std::string> ControlPointCrs(const std::string& path);

} // namespace piecewise::python

#endif
