#include "piecewise/kit/Import.h"

#include <utility>

#include "formats/ControlPoints.h"
#include "formats/TinImport.h"

namespace piecewise::kit {

std::vector<PointPair> ParseControlPointText(const std::string& text, const std::string& label) {
    return ParseControlPoints(text, label).pairs;
}

std::vector<PointPair> ReadControlPointFile(const std::string& path) { return ReadControlPoints(path).pairs; }

Model ImportTriangulationText(const std::string& json, const std::string& label, DefaultKind kind) {
    TinData data = ParseTin(json, label);
    OutsideOptions outside{OutsideWithPieceZero(data), 0.0};
    return Model(ImportTin(std::move(data), kind, outside).built.model);
}

Model ImportTriangulationFile(const std::string& path, DefaultKind kind) {
    return Model(ImportTinFile(path, kind).built.model);
}

} // namespace piecewise::kit
