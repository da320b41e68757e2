/*
 * Reads control points from a georeference annotation in JSON. ParseGeoreferenceAnnotation parses
 * the text under a nesting limit, finds the single annotation through TheAnnotation, checks its
 * motivation and turns the features into pairs in their order. Find, IsString and ReadPair answer
 * a value of an unexpected type with null or false, so the caller can throw one message for a
 * missing and a malformed member. The pointers and references passed around point into the parsed
 * root, which has to stay alive and unchanged meanwhile.
 */
#include "formats/GeoreferenceAnnotation.h"

#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

using Json = nlohmann::json;

// Deeper than an annotation goes (a point's coordinates are at the seventh level), and shallow
// enough that what is done with the value afterwards stays clear of the stack's end.
constexpr int kDeepestNesting = 64;

// Null stands for both a missing key and a value that is no object.
const Json* Find(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool IsString(const Json* value, const char* text)
{
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// Two finite numbers at the front of an array (a third, a height, is allowed and ignored).
bool ReadPair(const Json* value, Point& out)
{
    if (value == nullptr || !value->is_array() || value->size() < 2 || value->size() > 3) {
        return false;
    }
    if (!(*value)[0].is_number() || !(*value)[1].is_number()) {
        return false;
    }
    // out is written before the finite check, so it means nothing when false is returned.
    out = {(*value)[0].get<double>(), (*value)[1].get<double>()};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// The georeferencing annotation of the root: itself, or the one of a page's items.
const Json& TheAnnotation(const Json& root, const std::string& label)
{
    const Json* type = Find(root, "type");
    if (IsString(type, "Annotation")) {
        return root;
    }
    if (!IsString(type, "AnnotationPage")) {
        throw Error(label + ": not a georeference annotation (its type is neither \"Annotation\" nor "
                            "\"AnnotationPage\")");
    }
    const Json* items = Find(root, "items");
    if (items == nullptr || !items->is_array()) {
        throw Error(label + ": the AnnotationPage has no \"items\" array");
    }
    const Json* found = nullptr;
    // Items of other types are passed over. The search goes on after a match, so that a second
    // annotation is refused and not silently ignored.
    for (const Json& item : *items) {
        if (IsString(Find(item, "type"), "Annotation")) {
            if (found != nullptr) {
                throw Error(label + ": the AnnotationPage holds more than one annotation; a fit takes the control "
                                    "points of one image");
            }
            found = &item;
        }
    }
    if (found == nullptr) {
        throw Error(label + ": the AnnotationPage holds no annotation");
    }
    return *found;
}

} // namespace

bool LooksLikeJsonObject(const std::string& text)
{
    std::string_view rest = text;
    // The byte-order mark is not among the blanks skipped below, so it has to go before the search
    // for the brace.
    if (rest.starts_with("\xEF\xBB\xBF")) {
        rest.remove_prefix(3);
    }
    size_t first = rest.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && rest[first] == '{';
}

ControlPoints ParseGeoreferenceAnnotation(const std::string& text, const std::string& label)
{
    std::string_view json = text;
    if (json.starts_with("\xEF\xBB\xBF")) {
        json.remove_prefix(3);
    }
    auto refuseDeep = [&label](int depth, Json::parse_event_t event, Json&) {
        bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // depth is the number of arrays and objects already open, 0 at the root, so 64 nested
        // levels pass and opening a 65th throws.
        if (opens && depth >= kDeepestNesting) {
            throw Error(label + ": the JSON is nested deeper than " + std::to_string(kDeepestNesting) + " levels");
        }
        return true;
    };
    // The false makes a syntax error come back as a discarded value instead of the library's
    // exception; the Error thrown by refuseDeep still passes through.
    Json root = Json::parse(json, refuseDeep, false);
    if (root.is_discarded()) {
        throw Error(label + ": not a JSON file");
    }
    const Json& annotation = TheAnnotation(root, label);
    // An annotation without a motivation is accepted; one that is present has to be this exact
    // string.
    const Json* motivation = Find(annotation, "motivation");
    if (motivation != nullptr && !IsString(motivation, "georeferencing")) {
        throw Error(label + ": the annotation's motivation is not \"georeferencing\"");
    }
    const Json* body = Find(annotation, "body");
    const Json* features = body != nullptr ? Find(*body, "features") : nullptr;
    if (features == nullptr || !features->is_array()) {
        throw Error(label + ": the annotation's body is not a FeatureCollection with \"features\"");
    }
    ControlPoints points;
    points.crs = "EPSG:4326";
    for (size_t i = 0; i < features->size(); ++i) {
        const Json& feature = (*features)[i];
        std::string where = label + ": feature " + std::to_string(i + 1);
        const Json* geometry = Find(feature, "geometry");
        // geometry is not null past this check, which the lookup of its coordinates below relies
        // on.
        if (!IsString(geometry ? Find(*geometry, "type") : nullptr, "Point")) {
            throw Error(where + ": its geometry is not a Point");
        }
        Point pixel{}, lonLat{};
        const Json* properties = Find(feature, "properties");
        if (!ReadPair(properties ? Find(*properties, "resourceCoords") : nullptr, pixel)) {
            throw Error(where + ": its properties have no \"resourceCoords\" of two finite numbers");
        }
        if (!ReadPair(Find(*geometry, "coordinates"), lonLat)) {
            throw Error(where + ": its Point has no coordinates of two finite numbers");
        }
        // Longitude may run to 360 either way, so 190 and -170 both pass. A swapped pair such as
        // 52, 120 is refused, because 120 is no latitude.
        if (std::fabs(lonLat.y) > 90 || std::fabs(lonLat.x) > 360) {
            throw Error(where + ": its coordinates are not a longitude and latitude");
        }
        points.pairs.push_back({pixel, lonLat});
        points.lines.push_back(static_cast<int64_t>(i) + 1);
    }
    return points;
}

} // namespace piecewise::kit
