// Streams "x y [rest]" lines through a model in batches, writing "X Y [rest]".
#ifndef PWXFORM_POINTSTREAM_H
#define PWXFORM_POINTSTREAM_H

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// Blank lines and lines starting with '#' pass through unchanged. A line whose first two
// fields are not numbers stops the stream: the points before it are written, then ToolError
// names `label` and the line number. Returns the number of points mapped.
int64_t TransformStream(const PiecewiseXForm& model, std::istream& in, std::ostream& out, const std::string& label,
                        int32_t batchSize = 4096);

} // namespace piecewise::kit

#endif
