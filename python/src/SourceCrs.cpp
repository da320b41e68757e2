/*
 * Reads just enough of a source file to find the CRS it names, from a JSON member or from a marked
 * first line. A missing file, unexpected content or an empty name all give nullopt rather than an
 * error.
 */
#include "SourceCrs.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace piecewise::python {

namespace {
std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
} // namespace

std::optional<std::string> TriangulationCrs(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // With exceptions turned off, malformed JSON yields a discarded value, which the is_object
    // test below rejects.
    nlohmann::json document = nlohmann::json::parse(file, nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    auto crs = document.find("output_crs");
    if (crs == document.end() || !crs->is_string() || crs->get<std::string>().empty()) {
        return std::nullopt;
    }
    return crs->get<std::string>();
}

std::optional<std::string> ControlPointCrs(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string first;
    if (!file || !std::getline(file, first)) {
        return std::nullopt;
    }
    const std::string marker = "#CRS:";
    if (first.compare(0, marker.size(), marker) != 0) {
        return std::nullopt;
    }
    // The file is opened as binary, so a CRLF line still ends in \r here; "#CRS: EPSG:3857\r"
    // gives "EPSG:3857".
    std::string crs = Trimmed(first.substr(marker.size()));
    if (crs.empty()) {
        return std::nullopt;
    }
    return crs;
}

} // namespace piecewise::python
