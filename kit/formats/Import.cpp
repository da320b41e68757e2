/*
 * Offers the public calls that read control points and that build a model from a triangulation,
 * given as text or as a file. The triangulation calls that take options check them, parse the
 * data, settle what lies outside the triangles, build the model and attach the CRS. The choices
 * are checked again once the data has settled an outside that the options left open.
 * ImportTriangulation also returns counts, notes and the choices used.
 */
#include "piecewise/kit/Import.h"

#include <cmath>
#include <utility>

#include "formats/ControlPoints.h"
#include "formats/TinImport.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

std::vector<PointPair> ParseControlPointText(const std::string& text, const std::string& label)
{
    return ParseControlPoints(text, label).pairs;
}

std::vector<PointPair> ReadControlPointFile(const std::string& path)
{
    return ReadControlPoints(path).pairs;
}

namespace {
Model WithCrs(Model model, ModelCrs crs)
{
    model.SetCrs(std::move(crs));
    return model;
}
} // namespace

Model ImportTriangulationText(const std::string& json, const std::string& label, DefaultKind kind)
{
    TinData data = ParseTin(json, label);
    // Copied before data is moved into ImportTin, so the CRS does not depend on what the move
    // leaves behind.
    ModelCrs crs = data.crs;
    OutsideOptions outside{OutsideWithPieceZero(data), 0.0};
    return WithCrs(Model(ImportTin(std::move(data), kind, outside).built.model), std::move(crs));
}

Model ImportTriangulationFile(const std::string& path, DefaultKind kind)
{
    TinImport imported = ImportTinFile(path, kind);
    return WithCrs(Model(std::move(imported.built.model)), std::move(imported.data.crs));
}

namespace {

// What the tool's option parser refuses before the shared checks see it.
void CheckTriangulationOptions(const TriangulationOptions& options)
{
    // 0, negative numbers, NaN and infinity are refused; a margin left unset passes.
    if (options.margin && !(*options.margin > 0 && std::isfinite(*options.margin))) {
        throw Error("margin: must be a number above 0");
    }
    CheckTinChoices(options.outside, options.kind.has_value(), options.margin.has_value(), "");
}

OutsideOptions OutsideFor(const TinData& data, const TriangulationOptions& options)
{
    // When the options leave the outside open it comes from the data, so the margin cannot be
    // checked against it any earlier. The kind is passed as false here, having gone through the
    // first check.
    OutsideKind used = options.outside.value_or(OutsideWithPieceZero(data));
    CheckTinChoices(used, false, options.margin.has_value(), "");
    return OutsideOptions{used, options.margin.value_or(0.0)};
}

// No point reaches piece 0 with None: its kind gives way to no value.
DefaultKind KindFor(const OutsideOptions& outside, const TriangulationOptions& options)
{
    return outside.kind == OutsideKind::None ? DefaultKind::None : options.kind.value_or(DefaultKind::Identity);
}

} // namespace

Model ImportTriangulationText(const std::string& json, const std::string& label, const TriangulationOptions& options)
{
    CheckTriangulationOptions(options);
    TinData data = ParseTin(json, label);
    ModelCrs crs = data.crs;
    OutsideOptions outside = OutsideFor(data, options);
    return WithCrs(Model(ImportTin(std::move(data), KindFor(outside, options), outside).built.model), std::move(crs));
}

Model ImportTriangulationFile(const std::string& path, const TriangulationOptions& options)
{
    // Bad options throw before the file is read.
    CheckTriangulationOptions(options);
    TinData data = ReadTinFile(path);
    ModelCrs crs = data.crs;
    OutsideOptions outside = OutsideFor(data, options);
    return WithCrs(Model(ImportTinData(std::move(data), path, KindFor(outside, options), outside).built.model),
                   std::move(crs));
}

void CheckTriangulationOptions(const TriangulationOptions& options, const std::string& optionPrefix)
{
    std::optional<OutsideKind> chosen = options.outside;
    // A kind given alone counts as choosing the Default outside.
    if (!chosen && options.kind) {
        chosen = OutsideKind::Default;
    }
    CheckTinChoices(chosen, options.kind.has_value(), options.margin.has_value(), optionPrefix);
}

TriangulationImport ImportTriangulation(const std::string& path, const TriangulationOptions& options)
{
    if (options.margin && !(*options.margin > 0 && std::isfinite(*options.margin))) {
        throw Error("margin: must be a number above 0");
    }
    std::optional<OutsideKind> chosen = options.outside;
    // The same rule as in CheckTriangulationOptions with a prefix, so options checked there lead
    // to the same choice here.
    if (!chosen && options.kind) {
        chosen = OutsideKind::Default;
    }
    CheckTinChoices(chosen, options.kind.has_value(), options.margin.has_value(), "");
    TinData data = ReadTinFile(path);
    // The file's own outside is used if neither an outside nor a kind was given.
    const OutsideKind used = chosen.value_or(OutsideOfFile(data));
    CheckTinChoices(used, false, options.margin.has_value(), "");
    // Without a kind, nothing beyond the file's own fallback has a value.
    const DefaultKind kind =
        options.kind || used == OutsideKind::Default ? options.kind.value_or(DefaultKind::Identity) : DefaultKind::None;
    // A margin left unset goes in as 0, a value refused above when given, so 0 here means that
    // there was none.
    TinImport imported = ImportTinData(std::move(data), path, kind, OutsideOptions{used, options.margin.value_or(0.0)});
    TriangulationImport result;
    result.vertices = static_cast<int64_t>(imported.data.vertices.size());
    result.triangles = static_cast<int64_t>(imported.data.triangles.size());
    result.outside = used;
    // With None no point reaches piece 0, so its kind is reported as None whatever kind holds.
    result.pieceZero = used == OutsideKind::None ? DefaultKind::None : kind;
    result.outsidePieces = imported.built.outsidePieces;
    result.notes = std::move(imported.data.notes);
    result.model = Model(std::move(imported.built.model));
    result.model.SetCrs(std::move(imported.data.crs));
    return result;
}

} // namespace piecewise::kit
