/*
 * Starts from the grid GDAL suggests for the source seen through the transformer, then lets the
 * options override it. A given extent replaces the bounds first; then the resolution, the size or
 * the suggested resolution, in that order of preference, settles the pixel counts. The result is
 * north up, anchored at the top-left corner.
 */
#include "raster/WarpGrid.h"

#include <cmath>
#include <string>

#include <gdalwarper.h>

#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"

namespace piecewise::kit {

Grid ChooseGrid(GDALDatasetH source, ModelTransformer& transformer, const WarpOptions& options)
{
    Grid grid;
    double extent[4];
    int width = 0, height = 0;
    if (GDALSuggestedWarpOutput2(source, TransformThroughModel, &transformer, grid.geoTransform.data(), &width, &height,
                                 extent, 0) != CE_None) {
        throw Error("cannot find the output grid: " + LastGdalError("the model maps the image to no area"));
    }
    double minX = grid.geoTransform[0], maxY = grid.geoTransform[3];
    double maxX = minX + grid.geoTransform[1] * width, minY = maxY + grid.geoTransform[5] * height;
    double xRes = grid.geoTransform[1], yRes = std::fabs(grid.geoTransform[5]);
    if (options.extent) {
        minX = (*options.extent)[0];
        minY = (*options.extent)[1];
        maxX = (*options.extent)[2];
        maxY = (*options.extent)[3];
    }
    double columns, rows;
    if (options.resolution) {
        xRes = (*options.resolution)[0];
        yRes = std::fabs((*options.resolution)[1]);
        if (options.targetAligned) {
            // Bounds move outwards to multiples of the resolution: at 10, 103 to 118 becomes 100
            // to 120.
            minX = std::floor(minX / xRes) * xRes;
            maxX = std::ceil(maxX / xRes) * xRes;
            minY = std::floor(minY / yRes) * yRes;
            maxY = std::ceil(maxY / yRes) * yRes;
        }
        // Adding half a pixel before floor rounds to the nearest count: 104 units at 10 give 10
        // columns, 106 give 11. The resolution stays as asked, so the right and bottom edges shift
        // instead.
        columns = std::floor((maxX - minX + xRes / 2) / xRes);
        rows = std::floor((maxY - minY + yRes / 2) / yRes);
    } else if (options.size) {
        columns = options.size->columns;
        rows = options.size->rows;
        xRes = (maxX - minX) / columns;
        yRes = (maxY - minY) / rows;
    } else {
        columns = std::floor((maxX - minX + xRes / 2) / xRes);
        rows = std::floor((maxY - minY + yRes / 2) / yRes);
        if (options.extent) {
            // Here the extent is kept and the pixel stretched: 104 units over 10 columns make 10.4
            // each.
            xRes = (maxX - minX) / columns;
            yRes = (maxY - minY) / rows;
        }
    }
    // Negated comparisons also refuse NaN, and the upper bound must hold before the casts to
    // int32_t below.
    if (!(columns >= 1) || !(rows >= 1) || columns > INT32_MAX || rows > INT32_MAX) {
        throw Error("the output grid would be " + std::to_string(columns) + " x " + std::to_string(rows) +
                    " pixels; give the output resolution, size or extent");
    }
    grid.width = static_cast<int32_t>(columns);
    grid.height = static_cast<int32_t>(rows);
    grid.geoTransform = {minX, xRes, 0.0, maxY, 0.0, -yRes};
    return grid;
}

} // namespace piecewise::kit
