// A warp's options checked before anything is opened, in the forms GDAL takes them.
#ifndef PIECEWISE_KIT_WARPVALIDATION_H
#define PIECEWISE_KIT_WARPVALIDATION_H

#include <optional>
#include <string>
#include <vector>

#include <gdal.h>
#include <gdalwarper.h>

#include "piecewise/kit/WarpOptions.h"

namespace piecewise::kit {

struct CheckedOptions {
    GDALResampleAlg resampling = GRA_Bilinear;
    GDALDataType outputType = GDT_Unknown;                // the input's
    std::string crsWkt;                                   // empty: the output has no CRS
    std::string reprojectFromWkt;                         // the model's CRS when the output is in another
    std::vector<std::optional<double>> sourceNodata;      // as given: one, or one per band
    std::vector<std::optional<double>> destinationNodata; // empty when none was given
};

// Throws WarpOptionError naming the first option that cannot be used.
CheckedOptions CheckWarpOptions(const WarpOptions& options);

// The given nodata values for each of `bands` bands: one for all, or one each. Empty when none
// was given. Throws WarpOptionError for another count.
std::vector<std::optional<double>> NodataForBands(const std::vector<std::optional<double>>& given, int bands,
                                                  const std::string& text, WarpOption option);

} // namespace piecewise::kit

#endif
