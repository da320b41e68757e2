/*
 * Turns the text of a control point file into source and target pairs, with the line number of
 * each pair and the CRS named for the targets. ParseControlPoints picks the reader: text that
 * opens a JSON object goes to the annotation parser, a header line with mapx in it hands the rest
 * to ParsePointsFile, and otherwise lines are read as plain fields. The splitting helpers return
 * views into the stored lines, which have to stay alive and unchanged while the views are used.
 * Parsing leaves the CRS unchecked; CheckedCrs is the separate step for that.
 */
#include "formats/ControlPoints.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <string_view>

#include "files/InputFile.h"
#include "formats/GeoreferenceAnnotation.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"

namespace piecewise::kit {

namespace {

// Skips runs of separators, so "1, 2  3" gives three fields and an empty field cannot occur.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t start = line.find_first_not_of(" \t,", pos);
        if (start == std::string_view::npos) {
            break;
        }
        size_t end = line.find_first_of(" \t,", start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

// Comma-separated, empty fields kept (the .points format).
std::vector<std::string_view> SplitCsv(std::string_view line)
{
    // "a,,b," gives four fields, the second and last empty, so that a blank column does not shift
    // the ones after it.
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t comma = line.find(',', start);
        std::string_view field =
            line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // The cast matters because isspace is undefined for a negative char, which a byte above
        // 127 can be.
        while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front())))
            field.remove_prefix(1);
        while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back())))
            field.remove_suffix(1);
        fields.push_back(field);
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Where(const std::string& label, int64_t line)
{
    return label + " line " + std::to_string(line);
}

std::string_view StripEnd(std::string_view line)
{
    // getline cuts at the line feed and leaves the carriage return of a Windows line ending, which
    // would otherwise stick to a plain line's last field.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

void ParsePointsFile(const std::vector<std::string>& lines, size_t headerIndex, const std::string& label,
                     ControlPoints& result)
{
    std::vector<std::string_view> header = SplitCsv(StripEnd(lines[headerIndex]));
    std::map<std::string, size_t> columns;
    for (size_t i = 0; i < header.size(); ++i) {
        // emplace keeps the first of two columns with the same name; the keys are lower-cased, so
        // case does not matter.
        columns.emplace(Lower(header[i]), i);
    }
    auto column = [&](const char* name) {
        auto it = columns.find(Lower(name));
        if (it == columns.end()) {
            throw Error(Where(label, static_cast<int64_t>(headerIndex) + 1) + ": the header has no " + name +
                        " column");
        }
        return it->second;
    };
    // Files from before QGIS 3.12 name the source columns pixelX and pixelY.
    bool older = columns.count("sourcex") == 0 && columns.count("pixelx") > 0;
    size_t mapX = column("mapX"), mapY = column("mapY"), sourceX = column(older ? "pixelX" : "sourceX"),
           sourceY = column(older ? "pixelY" : "sourceY");
    auto enableIt = columns.find("enable");
    for (size_t i = headerIndex + 1; i < lines.size(); ++i) {
        std::string_view line = StripEnd(lines[i]);
        int64_t number = static_cast<int64_t>(i) + 1;
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') {
            continue;
        }
        std::vector<std::string_view> fields = SplitCsv(line);
        double values[4];
        size_t wanted[4] = {sourceX, sourceY, mapX, mapY};
        for (int k = 0; k < 4; ++k) {
            // The index is compared with the row's length first, since a short row has no field
            // there to parse.
            if (wanted[k] >= fields.size() || !ParseNumber(fields[wanted[k]], values[k]) || !std::isfinite(values[k])) {
                throw Error(Where(label, number) + ": expected numbers in the mapX, mapY, sourceX and sourceY columns");
            }
        }
        // A row that ends before the enable column counts as enabled, as does a finite number
        // other than 0.
        if (enableIt != columns.end() && enableIt->second < fields.size()) {
            double enable = 1.0;
            if (!ParseNumber(fields[enableIt->second], enable) || !std::isfinite(enable)) {
                throw Error(Where(label, number) + ": the enable column is not 0 or 1");
            }
            if (enable == 0.0) {
                // Source y changes sign: sourceX 10, sourceY -20, mapX 500, mapY 200 becomes
                // source (10, 20) and target (500, 200). disabledLines grows in step with
                // disabledPairs, so one index fits both.
                result.disabledPairs.push_back({{values[0], -values[1]}, {values[2], values[3]}});
                result.disabledLines.push_back(number);
                continue;
            }
        }
        result.pairs.push_back({{values[0], -values[1]}, {values[2], values[3]}});
        result.lines.push_back(number);
    }
}

// QGIS writes "#CRS: " with nothing after it when the project has no CRS.
std::string CrsLine(std::string_view line)
{
    constexpr std::string_view kMarker = "#CRS:";
    if (!line.starts_with(kMarker)) {
        return {};
    }
    std::string_view definition = line.substr(kMarker.size());
    const size_t first = definition.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = definition.find_last_not_of(" \t");
    return std::string(definition.substr(first, last - first + 1));
}

} // namespace

ControlPoints ParseControlPoints(const std::string& text, const std::string& label)
{
    if (LooksLikeJsonObject(text)) {
        return ParseGeoreferenceAnnotation(text, label);
    }
    std::vector<std::string> lines;
    // Some editors and QGIS on some systems begin UTF-8 text with a byte-order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::istringstream in(std::string_view(text).starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size())
                                                                             : text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::move(line));
    }
    ControlPoints result;
    if (!lines.empty()) {
        // The CRS is looked for in the first line alone; to the loop below, a "#CRS:" line is a
        // comment.
        result.crs = CrsLine(StripEnd(lines[0]));
    }
    bool headerSeen = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = StripEnd(lines[i]);
        int64_t number = static_cast<int64_t>(i) + 1;
        size_t hash = line.find('#');
        // With no '#', hash is npos and substr takes the whole line.
        std::string_view content = line.substr(0, hash);
        std::vector<std::string_view> fields = SplitFields(content);
        if (fields.empty()) {
            continue;
        }
        // Tested until a pair or a plain header has been read, so "mapx" in a later line does not
        // switch formats.
        if (!headerSeen && result.pairs.empty() && Lower(content).find("mapx") != std::string::npos) {
            ParsePointsFile(lines, i, label, result);
            return result;
        }
        double values[4];
        bool numbers = fields.size() >= 4;
        for (size_t k = 0; numbers && k < 4; ++k) {
            numbers = ParseNumber(fields[k], values[k]) && std::isfinite(values[k]);
        }
        if (!numbers) {
            // One header line is allowed, before the first pair and with no field that reads as a
            // number: "x y X Y" is skipped, "10 abc 3 4" throws because 10 is a number, and a
            // second line of names throws.
            bool header = !headerSeen && result.pairs.empty() && !fields.empty();
            double ignored = 0.0;
            for (std::string_view field : fields) {
                header = header && !ParseNumber(field, ignored);
            }
            if (header) {
                headerSeen = true;
                continue;
            }
            throw Error(Where(label, number) + ": expected \"x y X Y\" with four numbers, got \"" +
                        std::string(line.substr(0, 60)) + "\"");
        }
        // Reached with four leading numbers, so "1 2 3 4 5" is refused here, while "1 2 3 4 #
        // five" passes because the comment is already cut off.
        if (fields.size() > 4) {
            throw Error(Where(label, number) + ": expected \"x y X Y\", got " + std::to_string(fields.size()) +
                        " fields");
        }
        result.pairs.push_back({{values[0], values[1]}, {values[2], values[3]}});
        result.lines.push_back(number);
    }
    return result;
}

ControlPoints ReadControlPoints(const std::string& path)
{
    return ParseControlPoints(ReadWholeFile(path), path);
}

std::string CheckedCrs(const ControlPoints& points, const std::string& label)
{
    // An absent CRS is returned as an empty string without a check.
    if (!points.crs.empty()) {
        CheckCrs(points.crs, Where(label, 1) + ": #CRS:", CrsOrigin::FileContents);
    }
    return points.crs;
}

} // namespace piecewise::kit
