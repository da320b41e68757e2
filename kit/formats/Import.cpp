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

ControlPointFile LoadControlPointFile(const std::string& path)
{
    ControlPoints points = ReadControlPoints(path);
    std::string crs = CheckedCrs(points, path);
    return {std::move(points.pairs), std::move(crs)};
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
    if (options.margin && !(*options.margin > 0 && std::isfinite(*options.margin))) {
        throw Error("margin: must be a number above 0");
    }
    CheckTinChoices(options.outside, options.kind.has_value(), options.margin.has_value(), "");
}

OutsideOptions OutsideFor(const TinData& data, const TriangulationOptions& options)
{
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
    CheckTriangulationOptions(options);
    TinData data = ReadTinFile(path);
    ModelCrs crs = data.crs;
    OutsideOptions outside = OutsideFor(data, options);
    return WithCrs(Model(ImportTinData(std::move(data), path, KindFor(outside, options), outside).built.model),
                   std::move(crs));
}

} // namespace piecewise::kit
