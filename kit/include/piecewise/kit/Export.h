// Writing a model's pieces out as pictures and features.
#ifndef PIECEWISE_KIT_EXPORT_H
#define PIECEWISE_KIT_EXPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

enum class RegionSide { Source, Destination, Both };

// A GeoJSON FeatureCollection: one feature per region of pieces 1 onwards, with properties
// piece, side ("source" or "destination") and kind. Rings closed, outer rings counter-clockwise,
// coordinates as they are, the side's CRS in the top-level "crs" member OGR and QGIS read. Throws
// Error naming the piece for a vertex that is not finite, and for both sides when their CRSs
// differ. Without a side, DefaultRegionSide's.
PIECEWISE_KIT_API std::string ToGeoJson(const Model& model, RegionSide side);
PIECEWISE_KIT_API std::string ToGeoJson(const Model& model);

// The side that works for every model: both when the sides have the same CRS or neither has one,
// else the destination side (a fitted model's pixel side has no CRS).
PIECEWISE_KIT_API RegionSide DefaultRegionSide(const Model& model);

// An SVG picture: the source pieces on the left, their destination pieces on the right, each
// panel scaled to panelSize pixels, a piece the same colour on both sides.
PIECEWISE_KIT_API std::string ToSvg(const Model& model, int panelSize = 480);

// A triangulation file (the JSON "triangulation_file" of PROJ's tinshift) whose triangles map
// exactly as the model's pieces: one vertex per distinct corner (source and image) that the
// triangles share, the model's CRSs as input_crs and output_crs. The outside goes into
// fallback_strategy (format 1.1) for a model whose piece 0 gives no value (none), sends points to
// the nearest side, or whose pieces beyond the hull are nearest-centroid's. A piece 0 or a skirt
// that maps points outside has no such equivalent: Error, unless dropDefault, which leaves it out
// and writes format 1.0 without a fallback (points outside then have no image), with a note.
// Also Error, saying why, for a piece that is not a triangle with an affine, an affine that does
// not carry its triangle's corners onto its image's, and triangles that overlap.
struct TinExportOptions {
    std::string name = "piecewise model";
    std::string version = "1.0";
    std::string publicationDate; // empty: today, as 2026-01-31T00:00:00Z
    std::string license = "unspecified";
    std::string description; // empty: says what was exported
    bool dropDefault = false;
    std::string dropOption = "--drop-default"; // how the refusal names the way to drop it
};
struct TinExport {
    std::string json;
    int64_t vertices = 0;
    int64_t triangles = 0;
    std::string fallback;           // as written; empty for none written
    std::vector<std::string> notes; // what was left out or differs, one line each
};
PIECEWISE_KIT_API TinExport ToTriangulation(const Model& model, const TinExportOptions& options = {});

// The model's control points, the corners its triangles share (as ToTriangulation finds them,
// refusing what it refuses), as GDAL GCPs (pixel, line to X, Y) with the model's output CRS on a
// copy of `raster` in GDAL's `format` ("VRT": a file that refers to the raster; "GTiff": its
// pixels too). GDAL re-fits GCPs when it warps (a polynomial, or -tps), so what it makes of them
// is near the model but not the model. Returns how many were written; throws Error for what
// GDAL refuses.
PIECEWISE_KIT_API int64_t WriteGcpRaster(const Model& model, const std::string& raster, const std::string& output,
                                         const std::string& format = "VRT");

} // namespace piecewise::kit

#endif
