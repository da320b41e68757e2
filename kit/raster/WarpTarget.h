// The dataset a warp writes into: a file a driver creates, or GDAL's in-memory dataset over a
// buffer, given the grid, bands, CRS and nodata of the output.
#ifndef PIECEWISE_KIT_WARPTARGET_H
#define PIECEWISE_KIT_WARPTARGET_H

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gdal.h>

#include "raster/WarpGrid.h"
#include "raster/WarpPlan.h"

namespace piecewise::kit {

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;

// A file of the grid's size and the plan's bands. Throws Error when the driver refuses.
Dataset CreateFileTarget(GDALDriverH driver, const std::string& path, const Grid& grid, const BandPlan& plan,
                         const std::vector<std::string>& creationOptions, const std::string& output);

// GDAL's in-memory dataset over samples laid out (rows, columns, bands) in C order, each band
// `type`. The samples are borrowed: they must outlive the dataset. Throws Error.
Dataset MemoryDataset(int32_t width, int32_t height, int32_t bands, GDALDataType type, void* samples);

// Georeferences the target and gives its bands the source's colour interpretation, the alpha
// band its own, and the output nodata.
void DescribeTarget(GDALDatasetH target, GDALDatasetH source, const Grid& grid, const BandPlan& plan,
                    const std::string& crsWkt);

} // namespace piecewise::kit

#endif
