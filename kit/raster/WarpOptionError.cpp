/*
 * Puts an option's plain name in front of an error's text. The constructor asks WarpOptionName for
 * the name and joins it to the caller's words, then keeps the option and those words as separate
 * members beside the finished message.
 */
#include <utility>

#include "piecewise/kit/WarpOptions.h"

namespace piecewise::kit {

const char* WarpOptionName(WarpOption option)
{
    switch (option) {
    case WarpOption::Format:
        return "the output format";
    case WarpOption::OutputType:
        return "the output data type";
    case WarpOption::Resampling:
        return "the resampling kernel";
    case WarpOption::Resolution:
        return "the output resolution";
    case WarpOption::Extent:
        return "the output extent";
    case WarpOption::Size:
        return "the output size";
    case WarpOption::TargetAligned:
        return "the aligned extent";
    case WarpOption::SourceNodata:
        return "the input nodata";
    case WarpOption::DestinationNodata:
        return "the output nodata";
    case WarpOption::WorkingMemory:
        return "the working memory";
    case WarpOption::Threads:
        return "the thread count";
    case WarpOption::ErrorThreshold:
        return "the error threshold";
    case WarpOption::Crs:
        return "the output CRS";
    case WarpOption::AssignedCrs:
        return "the model's assigned CRS";
    }
    // Reached only by a value outside the cases above, since each of them returns.
    return "an option";
}

// No separator is added, so `rest` brings its own: Format with " is unknown" reads "the output
// format is unknown". The base class is built first, so `rest` is read before it is moved from.
WarpOptionError::WarpOptionError(WarpOption option, std::string rest)
    : Error(WarpOptionName(option) + rest)
    , about(option)
    , afterName(std::move(rest))
{}

WarpOptionError::~WarpOptionError() = default;

} // namespace piecewise::kit
