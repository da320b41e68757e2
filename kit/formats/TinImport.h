// Reading a triangulation file (the JSON "triangulation_file" of PROJ's tinshift, format versions
// 1.0 and 1.1, horizontal components) and building a model from it: one exact affine per
// triangle, with the triangle as source region and its image as destination region, and a
// default piece 0 for everywhere outside the triangles.
#ifndef PIECEWISE_KIT_TINIMPORT_H
#define PIECEWISE_KIT_TINIMPORT_H

#include <optional>
#include <string>
#include <vector>

#include "fit/ModelBuilder.h"
#include "piecewise/kit/DefaultKind.h"
#include "piecewise/kit/Geometry.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

// The horizontal part of a triangulation file.
struct TinData {
    std::vector<PointPair> vertices; // source_x, source_y -> target_x, target_y
    std::vector<Triangle> triangles; // indices into vertices, in the file's order
    std::vector<std::string> notes;  // what the reader ignored or changed, one line each
    std::string fallback;            // the file's fallback_strategy, empty without one
    ModelCrs crs;                    // the file's input_crs and output_crs, empty without them
};

// Parses the file's text; `name` labels messages. Throws Error with one line naming what is
// wrong (not JSON, wrong file type or version, missing column, bad row, index out of range, a
// CRS GDAL does not know).
TinData ParseTin(const std::string& text, const std::string& name);
TinData ReadTinFile(const std::string& path);

struct TinImport {
    TinData data;
    BuiltModel built; // built.model is the model; degenerate triangles are left out
};

// What the file's fallback_strategy asks for outside the triangles: none without one.
OutsideKind OutsideOfFile(const TinData& data);
// The same for a caller that gives piece 0 a kind: its pieces beyond the hull, and piece 0
// where the file asks for none, since the caller asked for a value there.
OutsideKind OutsideWithPieceZero(const TinData& data);

// Throws Error for a kind given with None, a kind or a margin given with NearestSide, and Skirt;
// messages name each choice with `flag` before it ("--" for the tool's options).
void CheckTinChoices(std::optional<OutsideKind> outside, bool kindGiven, bool marginGiven, const std::string& flag);

// The model of a triangulation file, piece 0 of the given kind (Identity leaves points outside
// the triangles where they are), outside the triangles as `outside` says or, without it, as
// OutsideWithPieceZero says. Throws Error.
TinImport ImportTinFile(const std::string& path, DefaultKind kind = DefaultKind::Identity,
                        std::optional<OutsideKind> outside = std::nullopt, double margin = 0.0);
TinImport ImportTin(TinData data, DefaultKind kind, const OutsideOptions& outside = {});
// ImportTin with its errors naming `path`.
TinImport ImportTinData(TinData data, const std::string& path, DefaultKind kind, const OutsideOptions& outside);

} // namespace piecewise::kit

#endif
