#include "crs/CrsFileReferences.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace piecewise::kit {

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool IsKeyCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The PROJ parameters that make PROJ open a file: +init, +nadgrids, +geoidgrids, the grid
// shifts' +grids, +xy_grids and +z_grids, tinshift's +file, defmodel's +model, +catalog.
bool NamesAFile(const std::string& key)
{
    return key == "init" || key == "file" || key == "model" || key == "catalog" ||
           key.find("grid") != std::string::npos;
}

// "KEY=" anywhere: PROJ strings stand alone, inside a WKT's PROJ4 extension, inside PROJJSON
// method names. PROJ takes blanks around '=' and parameters without their '+'.
std::string ProjParameter(const std::string& lower)
{
    for (size_t equals = lower.find('='); equals != std::string::npos; equals = lower.find('=', equals + 1)) {
        size_t end = equals;
        while (end > 0 && std::isspace(static_cast<unsigned char>(lower[end - 1])) != 0) {
            --end;
        }
        size_t begin = end;
        while (begin > 0 && IsKeyCharacter(lower[begin - 1])) {
            --begin;
        }
        const std::string key = lower.substr(begin, end - begin);
        if (NamesAFile(key)) {
            return "+" + key + "=";
        }
    }
    return {};
}

// Far deeper than any PROJJSON goes, and shallow enough for the walk below.
constexpr int kDeepestNesting = 100;

// A PROJJSON operation parameter whose value is text is a file (its numbers are numbers).
bool HasParameterFile(const nlohmann::json& node)
{
    if (node.is_object()) {
        auto parameters = node.find("parameters");
        if (parameters != node.end() && parameters->is_array()) {
            for (const nlohmann::json& parameter : *parameters) {
                if (parameter.is_object() && parameter.contains("value") && parameter["value"].is_string()) {
                    return true;
                }
            }
        }
    }
    if (node.is_object() || node.is_array()) {
        for (const nlohmann::json& child : node) {
            if (HasParameterFile(child)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::string WhyNotFromAFile(const std::string& definition)
{
    const std::string lower = Lower(definition);
    // WKT2's parameter files, and the grids of GDAL's WKT1 extension.
    for (const char* keyword : {"parameterfile", "proj4_grids"}) {
        if (lower.find(keyword) != std::string::npos) {
            return std::string("it names another file (") +
                   (std::string(keyword) == "parameterfile" ? "PARAMETERFILE" : "PROJ4_GRIDS") + ")";
        }
    }
    std::string parameter = ProjParameter(lower);
    if (!parameter.empty()) {
        return "it names another file (" + parameter + ")";
    }
    const size_t first = lower.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && lower[first] == '{') {
        // A definition that is not JSON is left to GDAL, which refuses it.
        bool tooDeep = false;
        nlohmann::json parsed = nlohmann::json::parse(
            definition,
            [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                tooDeep = tooDeep || depth > kDeepestNesting;
                return !tooDeep;
            },
            false);
        if (tooDeep) {
            return "its JSON is nested deeper than " + std::to_string(kDeepestNesting) + " levels";
        }
        if (!parsed.is_discarded() && HasParameterFile(parsed)) {
            return "it names another file (a PROJJSON parameter file)";
        }
    }
    return {};
}

} // namespace piecewise::kit
