/*
 * Reads triangulation file JSON and builds a model from its triangles. ParseTin checks the header,
 * finds the columns by name and copies vertices before triangles, since each triangle's indices
 * are checked against the vertices already read. ImportTin hands the result to BuildTriangleModel
 * and adds notes on triangles without area. ImportTinFile joins the two and, where the caller
 * makes no choice, lets the file's fallback strategy decide what happens outside the triangles.
 * Problems that stop the import are thrown as Error; lesser ones are collected as notes.
 */
#include "formats/TinImport.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "files/InputFile.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Error.h"
#include "text/CountText.h"

namespace piecewise::kit {

namespace {

using Json = nlohmann::json;

// Far deeper than a triangulation file goes (its rows are at the third level), and shallow enough
// that printing or comparing a value, which recurse, stay clear of the stack's end.
constexpr int kDeepestNesting = 100;

// A value as one short line for a message: a string as it is, anything else as JSON.
std::string ShortText(const Json& value)
{
    // Taking a string directly avoids the quotes and escapes that dump would add.
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    for (char& c : text) {
        // Control characters, line breaks among them, would split the message over several lines.
        // The cast keeps bytes of 0x80 and above from being negative, and so from being blanked,
        // where char is signed.
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    if (text.size() > 60) {
        text.resize(60);
        text += "...";
    }
    return text;
}

// Columns are found by name because a file may list them in any order and add others: in
// ["source_y", "source_x"] the index of source_x is 1. If a name occurs twice, the first one
// counts.
int32_t ColumnIndex(const Json& columns, const char* name, const std::string& label, const char* list)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].is_string() && columns[i].get_ref<const std::string&>() == name) {
            return static_cast<int32_t>(i);
        }
    }
    throw Error(label + ": " + list + " has no \"" + name + "\" column");
}

// The reference points into root, so root must outlive it and stay unchanged.
const Json& Member(const Json& root, const char* key, const std::string& label)
{
    auto it = root.find(key);
    if (it == root.end()) {
        throw Error(label + ": missing \"" + key + "\"");
    }
    return *it;
}

const Json& ArrayMember(const Json& root, const char* key, const std::string& label)
{
    const Json& value = Member(root, key, label);
    if (!value.is_array()) {
        throw Error(label + ": \"" + key + "\" is not an array");
    }
    return value;
}

// Optional metadata: an empty or missing member names no CRS; one that is there must be known.
std::string CrsMember(const Json& root, const char* key, const std::string& label)
{
    auto it = root.find(key);
    // A JSON null is treated like a missing member, whereas a number or another type is refused.
    if (it == root.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        throw Error(label + ": \"" + key + "\" is not a string");
    }
    const std::string& crs = it->get_ref<const std::string&>();
    if (!crs.empty()) {
        CheckCrs(crs, label + ": " + key, CrsOrigin::FileContents);
    }
    return crs;
}

} // namespace

TinData ParseTin(const std::string& text, const std::string& label)
{
    // The parser keeps its own stack, but what is done with a deep value afterwards recurses.
    auto refuseDeep = [&label](int depth, Json::parse_event_t event, Json&) {
        bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // The outermost object is at depth 0, so 100 nested levels pass and the 101st is refused.
        // The Error leaves the parser at that point, before the deeper value is built.
        if (opens && depth >= kDeepestNesting) {
            throw Error(label + ": the JSON is nested deeper than " + std::to_string(kDeepestNesting) + " levels");
        }
        return true;
    };
    // With false as the last argument, a syntax error gives a discarded value instead of the
    // library's own exception, so the caller sees an Error with the label.
    Json root = Json::parse(text, refuseDeep, false);
    if (root.is_discarded()) {
        throw Error(label + ": not a JSON file");
    }
    if (!root.is_object()) {
        throw Error(label + ": not a triangulation file (the JSON is not an object)");
    }
    const Json& fileType = Member(root, "file_type", label);
    if (!fileType.is_string() || fileType.get_ref<const std::string&>() != "triangulation_file") {
        throw Error(label + ": not a triangulation file (file_type is not \"triangulation_file\")");
    }
    const Json& version = Member(root, "format_version", label);
    // The version may be a string or a number: 1.1 without quotes prints as "1.1" and is accepted,
    // while the integer 1 prints as "1" and is refused.
    std::string versionText = version.is_string() ? version.get<std::string>() : version.dump();
    if (versionText != "1.0" && versionText != "1.1") {
        throw Error(label + ": format_version " + ShortText(version) + " is not supported (1.0 and 1.1 are)");
    }

    TinData data;
    // A file that does not list its components is taken as horizontal. One that lists them must
    // include "horizontal", so an empty list is refused as well.
    bool horizontal = true;
    if (auto it = root.find("transformed_components"); it != root.end()) {
        if (!it->is_array()) {
            throw Error(label + ": \"transformed_components\" is not an array");
        }
        horizontal = std::find(it->begin(), it->end(), Json("horizontal")) != it->end();
        bool vertical = std::find(it->begin(), it->end(), Json("vertical")) != it->end();
        if (vertical && horizontal) {
            data.notes.push_back("the vertical component is not read; the horizontal one is");
        }
    }
    if (!horizontal) {
        throw Error(label + ": the file transforms the vertical component only; there is nothing horizontal to import");
    }
    // A value that is not a string is passed over as if it were missing. An unknown name is kept
    // in data.fallback and noted; OutsideOfFile later turns it into None.
    if (auto it = root.find("fallback_strategy"); it != root.end() && it->is_string()) {
        data.fallback = it->get<std::string>();
        if (!OutsideKindOfFallback(data.fallback)) {
            data.notes.push_back("fallback_strategy \"" + ShortText(*it) +
                                 "\" is not known: points outside every triangle have no image");
        }
    }

    data.crs.input = CrsMember(root, "input_crs", label);
    data.crs.output = CrsMember(root, "output_crs", label);

    const Json& vertexColumns = ArrayMember(root, "vertices_columns", label);
    const Json& triangleColumns = ArrayMember(root, "triangles_columns", label);
    int32_t sx = ColumnIndex(vertexColumns, "source_x", label, "vertices_columns");
    int32_t sy = ColumnIndex(vertexColumns, "source_y", label, "vertices_columns");
    int32_t tx = ColumnIndex(vertexColumns, "target_x", label, "vertices_columns");
    int32_t ty = ColumnIndex(vertexColumns, "target_y", label, "vertices_columns");
    int32_t v1 = ColumnIndex(triangleColumns, "idx_vertex1", label, "triangles_columns");
    int32_t v2 = ColumnIndex(triangleColumns, "idx_vertex2", label, "triangles_columns");
    int32_t v3 = ColumnIndex(triangleColumns, "idx_vertex3", label, "triangles_columns");

    const Json& vertices = ArrayMember(root, "vertices", label);
    const Json& triangles = ArrayMember(root, "triangles", label);
    // Indices are held as int32_t. Triangles get one less than the limit, so that their number
    // plus piece 0 still fits.
    if (vertices.size() > static_cast<size_t>(INT32_MAX) || triangles.size() > static_cast<size_t>(INT32_MAX - 1)) {
        throw Error(label + ": too many vertices or triangles");
    }
    data.vertices.reserve(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Json& row = vertices[i];
        // The row must be exactly as long as the column list. This is what makes row[c] below
        // valid, because each index was found in that list; values of further columns are neither
        // checked nor read.
        if (!row.is_array() || row.size() != vertexColumns.size()) {
            throw Error(label + ": vertex " + std::to_string(i) + " does not have " +
                        std::to_string(vertexColumns.size()) + " values");
        }
        for (int32_t c : {sx, sy, tx, ty}) {
            if (!row[c].is_number()) {
                throw Error(label + ": vertex " + std::to_string(i) + " has a value that is not a number");
            }
        }
        data.vertices.push_back(
            {{row[sx].get<double>(), row[sy].get<double>()}, {row[tx].get<double>(), row[ty].get<double>()}});
    }
    data.triangles.reserve(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        const Json& row = triangles[i];
        if (!row.is_array() || row.size() != triangleColumns.size()) {
            throw Error(label + ": triangle " + std::to_string(i) + " does not have " +
                        std::to_string(triangleColumns.size()) + " values");
        }
        Triangle t{};
        int k = 0;
        for (int32_t c : {v1, v2, v3}) {
            // The type is tested first, as the conversions need an integer; 2.0 is refused even
            // though its value is whole. With 3 vertices the indices 0 to 2 pass. A triangle
            // naming one vertex twice passes here too, since only the range is checked.
            if (!row[c].is_number_integer() || row[c].get<int64_t>() < 0 ||
                row[c].get<int64_t>() >= static_cast<int64_t>(data.vertices.size())) {
                throw Error(label + ": triangle " + std::to_string(i) + " names a vertex that does not exist");
            }
            // The corners are stored in the order idx_vertex1, idx_vertex2, idx_vertex3, wherever
            // those columns stand in the row.
            t[k++] = static_cast<int32_t>(row[c].get<int64_t>());
        }
        data.triangles.push_back(t);
    }
    return data;
}

// The path serves as the label, so parse errors already name the file.
TinData ReadTinFile(const std::string& path)
{
    return ParseTin(ReadWholeFile(path), path);
}

// A strategy this code does not know counts as None, in line with the note ParseTin leaves.
OutsideKind OutsideOfFile(const TinData& data)
{
    return OutsideKindOfFallback(data.fallback).value_or(OutsideKind::None);
}

// Only None is replaced: a file that asks for nearest_side or nearest_centroid keeps its own rule,
// and any other gets Default.
OutsideKind OutsideWithPieceZero(const TinData& data)
{
    OutsideKind asked = OutsideOfFile(data);
    return asked == OutsideKind::None ? OutsideKind::Default : asked;
}

// An outside that was not given equals none of the kinds, so it passes every test here, whatever
// else was given. If both a kind and a margin come with NearestSide, the message names the kind.
void CheckTinChoices(std::optional<OutsideKind> outside, bool kindGiven, bool marginGiven, const std::string& flag)
{
    if (outside == OutsideKind::None && kindGiven) {
        throw Error(flag + "default has no use with " + flag +
                    "outside none: no point goes through piece 0's transform");
    }
    if (outside == OutsideKind::Skirt) {
        throw Error(flag + "outside skirt is for fit: a triangulation file's hull need not be convex or whole");
    }
    if (outside == OutsideKind::NearestSide && (kindGiven || marginGiven)) {
        throw Error(flag + (kindGiven ? "default" : "margin") + " has no use with " + flag +
                    "outside nearest-side: every point outside goes through the triangle of the nearest hull "
                    "edge, at any distance");
    }
}

// Takes data by value because it adds notes of its own to it, after those of the reader, before
// handing it on in the result.
TinImport ImportTin(TinData data, DefaultKind kind, const OutsideOptions& outside)
{
    TinImport result;
    // Vertices and triangles are used here, so data may be moved into the result only afterwards.
    result.built = BuildTriangleModel(data.vertices, data.triangles, kind, outside);
    if (!result.built.degenerate.empty()) {
        size_t skipped = result.built.degenerate.size();
        data.notes.push_back(
            Counted(static_cast<int64_t>(skipped), "triangle", "triangles") + " without area in the source " +
            (skipped == 1 ? "carries no transform and was skipped" : "carry no transform and were skipped"));
    }
    // Flat triangles, unlike the degenerate ones above, have area in the source: points in them
    // can be mapped, but many share one image, so there is no way back.
    if (!result.built.flat.empty()) {
        size_t flat = result.built.flat.size();
        data.notes.push_back(Counted(static_cast<int64_t>(flat), "triangle", "triangles") +
                             " without area in the target " +
                             (flat == 1 ? "maps as its flat affine; an inverse leaves it out"
                                        : "map as their flat affine; an inverse leaves them out"));
    }
    result.data = std::move(data);
    return result;
}

// The file is read first because the default for outside depends on its fallback; a value given by
// the caller wins over the file's.
TinImport ImportTinFile(const std::string& path, DefaultKind kind, std::optional<OutsideKind> outside, double margin)
{
    TinData data = ReadTinFile(path);
    // Must be worked out before data is moved away in the next statement.
    OutsideOptions options{outside.value_or(OutsideWithPieceZero(data)), margin};
    return ImportTinData(std::move(data), path, kind, options);
}

TinImport ImportTinData(TinData data, const std::string& path, DefaultKind kind, const OutsideOptions& outside)
{
    // Errors from building know nothing of the file, so the path is put in front here. Those from
    // ReadTinFile do not pass through this block and so do not get it twice. ReportChain is handed
    // on so that the new Error keeps the setting of the old one.
    try {
        return ImportTin(std::move(data), kind, outside);
    } catch (const Error& e) {
        throw Error(path + ": " + e.what(), e.ReportChain());
    }
}

} // namespace piecewise::kit
