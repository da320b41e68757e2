// Reading what models are made from: control point files and triangulation files.
#ifndef PIECEWISE_KIT_IMPORT_H
#define PIECEWISE_KIT_IMPORT_H

#include <optional>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/ControlPointFile.h"
#include "piecewise/kit/DefaultKind.h"
#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/Outside.h"

namespace piecewise::kit {

// Plain "x y X Y" lines (blanks or commas between fields, '#' comments, an optional header of
// names), or a QGIS georeferencer .points file (known by its mapX header; its rows' source y
// runs negative and is turned round, rows with enable 0 are skipped). Throws Error naming the
// label or file and the line of the fault.
PIECEWISE_KIT_API std::vector<PointPair> ParseControlPointText(const std::string& text, const std::string& label);
PIECEWISE_KIT_API std::vector<PointPair> ReadControlPointFile(const std::string& path);

// The same with the CRS of the targets that a first "#CRS: DEFINITION" line names (empty without
// one); a CRS GDAL does not know is an error. A raster (.tif, .tiff, .vrt) is read through GDAL
// for the control points it carries (GCPs: from pixel, line to X, Y), with their CRS.
PIECEWISE_KIT_API ControlPointFile LoadControlPointFile(const std::string& path);
// The same with `crs` standing in for the file's own CRS, which is then not read: a "#CRS:"
// line GDAL does not know is no error. `crs` is kept as given.
PIECEWISE_KIT_API ControlPointFile LoadControlPointFile(const std::string& path, const std::string& crs);

// How LoadControlPointFile reads: a CRS that stands in for the file's own (as above), and whether
// a VRT's raw raster bands may read the files they name as pixels (off: a VRT from elsewhere
// could read any local file).
struct ControlPointFileOptions {
    std::optional<std::string> crs;
    bool rawVrtBands = false;
};
PIECEWISE_KIT_API ControlPointFile LoadControlPointFile(const std::string& path,
                                                        const ControlPointFileOptions& options);

// A raster's width and height in pixels, through GDAL: the pixel plane of an image that a spline
// fit is to cover. Throws Error when GDAL cannot read it.
PIECEWISE_KIT_API Size RasterSize(const std::string& path);

// A triangulation file (the JSON "triangulation_file" of PROJ's tinshift, versions 1.0 and 1.1,
// horizontal components): one exact affine per triangle (triangles without area in the source
// left out, those without area in the target kept with their flat affine), the pieces beyond
// the hull that the file's fallback_strategy asks for (nearest_side, nearest_centroid, out to
// the vertices' diagonal), and piece 0 of the given kind for everywhere else, also where the
// file asks for none (Identity keeps such points where they are). The model carries the file's
// input_crs and output_crs. Throws Error naming the label or file and what is wrong.
PIECEWISE_KIT_API Model ImportTriangulationText(const std::string& json, const std::string& label,
                                                DefaultKind kind = DefaultKind::Identity);
PIECEWISE_KIT_API Model ImportTriangulationFile(const std::string& path, DefaultKind kind = DefaultKind::Identity);

// The same with the tool's choices for outside the triangles. Also throws Error for a kind
// given with None (no point reaches piece 0) and a margin not above 0.
struct TriangulationOptions {
    std::optional<DefaultKind> kind;    // piece 0: identity when unset
    std::optional<OutsideKind> outside; // unset: as the file's fallback_strategy, piece 0 where it has none
    std::optional<double> margin;       // how far pieces beyond the hull reach (the vertices' diagonal)
};
PIECEWISE_KIT_API Model ImportTriangulationText(const std::string& json, const std::string& label,
                                                const TriangulationOptions& options);
PIECEWISE_KIT_API Model ImportTriangulationFile(const std::string& path, const TriangulationOptions& options);

// A triangulation file imported as the tool imports it: without options.outside, the file's
// fallback_strategy, and where the file has none, no value outside the triangles unless
// options.kind asks for piece 0. With what was read and made, for a host to report.
struct TriangulationImport {
    Model model;
    int64_t vertices = 0;
    int64_t triangles = 0;
    OutsideKind outside = OutsideKind::None;   // as used
    DefaultKind pieceZero = DefaultKind::None; // None when no point goes through it
    int32_t outsidePieces = 0;                 // pieces beyond the hull, after the triangles
    std::vector<std::string> notes;            // what the reader ignored or changed, one line each
};
// The checks ImportTriangulation makes of choices that do not go together before it reads the
// file, alone, with each option named as optionPrefix + its name. Throws Error.
PIECEWISE_KIT_API void CheckTriangulationOptions(const TriangulationOptions& options, const std::string& optionPrefix);

PIECEWISE_KIT_API TriangulationImport ImportTriangulation(const std::string& path, const TriangulationOptions& options);

} // namespace piecewise::kit

#endif
