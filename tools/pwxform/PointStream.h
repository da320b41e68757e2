// Streams "x y [rest]" lines through a model in batches, writing "X Y [rest]".
#ifndef PWXFORM_POINTSTREAM_H
#define PWXFORM_POINTSTREAM_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "piecewise/kit/Model.h"

namespace pwx {

using piecewise::kit::Model;

// Longer lines are refused: one line must not take the machine's memory.
constexpr size_t kLongestPointLine = size_t{1} << 20;

// Blank lines and lines starting with '#' pass through unchanged, in their place. A line whose
// first two fields are not numbers, or that is longer than kLongestPointLine bytes, stops the
// stream: the points before it are written, then Error names `label` and the line number.
// Memory stays bounded whatever the input: points are mapped batchSize at a time, and a batch
// also goes out early when the text held with it reaches a megabyte. A failed write or read is a
// Error naming `outputLabel` or `label`. With `strict`, a point that comes out without a
// value (NaN: outside every piece of a model without a default) stops the stream the same way.
// Points go through Model::Map. Returns the number of points mapped.
int64_t TransformStream(const Model& model, std::istream& in, std::ostream& out, const std::string& label,
                        int32_t batchSize = 4096, const std::string& outputLabel = "stdout", bool strict = false);

} // namespace pwx

#endif
