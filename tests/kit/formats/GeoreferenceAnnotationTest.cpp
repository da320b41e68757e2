// IIIF Georeference Annotations read as control points: pixel positions as they are, longitude
// and latitude in EPSG:4326, and a clear error for each way such a file can be wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/Import.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::ControlPointFile;

// Both arguments are pasted in as raw JSON, which lets a test pass arrays that are too short or
// hold text. The caller also writes the commas between features.
std::string Feature(const std::string& resource, const std::string& coordinates)
{
    return R"({"type": "Feature", "properties": {"resourceCoords": )" + resource +
           R"(}, "geometry": {"type": "Point", "coordinates": )" + coordinates + "}}";
}

// An annotation as the format's description shows one: its target the image, its body a
// FeatureCollection of Point features.
std::string Annotation(const std::string& features, const std::string& motivation = "georeferencing")
{
    // Everything but the motivation and the features is fixed and valid, so a refusal can be
    // traced to what the test passed in.
    return R"({
  "@context": "http://iiif.io/api/extension/georef/1/context.json",
  "id": "https://example.org/annotation/sheet-12",
  "type": "Annotation",
  "motivation": ")" +
           motivation + R"(",
  "target": {"type": "SpecificResource",
             "source": {"id": "https://example.org/iiif/sheet-12", "type": "ImageService3",
                        "width": 4000, "height": 3000}},
  "body": {"type": "FeatureCollection",
           "transformation": {"type": "polynomial", "options": {"order": 1}},
           "features": [)" +
           features + "]}}";
}

TEST(GeoreferenceAnnotation, ReadsPixelPositionsAsTheyAreAndLongitudeLatitudeInWgs84)
{
    // The second feature has a third coordinate, which GeoJSON allows as a height. It must be
    // accepted and leave longitude and latitude as they are.
    std::string text = Annotation(Feature("[0, 0]", "[4.25, 52.5]") + ", " + Feature("[4000, 0]", "[5.0, 52.5, 3.0]") +
                                  ", " + Feature("[1999.5, 2999.25]", "[4.625, 51.75]"));
    std::vector<piecewise::kit::PointPair> pairs = piecewise::kit::ParseControlPointText(text, "sheet.json");
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[2].source.x, 1999.5);
    EXPECT_EQ(pairs[2].source.y, 2999.25); // line counts down from the top, as GDAL's does
    EXPECT_EQ(pairs[1].target.x, 5.0);     // longitude first, as GeoJSON has it
    EXPECT_EQ(pairs[1].target.y, 52.5);

    // The same inside an AnnotationPage, through the file reader, with its CRS.
    pwtest::TempFolder folder;
    // The file starts with a UTF-8 byte order mark, a line break and spaces, so recognising it as
    // JSON must not depend on the brace being its first byte.
    pwtest::WriteText(folder / "page.json", "\xEF\xBB\xBF\n  {\"type\": \"AnnotationPage\", \"items\": [" +
                                                Annotation(Feature("[10, 20]", "[4.5, 52]")) + "]}");
    ControlPointFile file = piecewise::kit::LoadControlPointFile(folder / "page.json");
    // No CRS was passed and the file names none: it comes from the format, whose coordinates are
    // longitude and latitude.
    EXPECT_EQ(file.crs, "EPSG:4326");
    ASSERT_EQ(file.pairs.size(), 1u);
    EXPECT_EQ(file.pairs[0].source.x, 10);
    EXPECT_EQ(file.pairs[0].target.y, 52);
    // For an annotation this is the feature's number counted from 1, not a line of text: the
    // feature stands well below the file's first line.
    EXPECT_EQ(file.lines, std::vector<int64_t>{1});
}

// Messages are compared whole, so a change of wording in the reader has to be made here too. The
// name a.json only labels them; the text is passed in directly and no such file is opened.
TEST(GeoreferenceAnnotation, RefusesWhatIsNoGeoreferencingAnnotationAndNamesTheFeature)
{
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // Placed before the faulty feature in some cases, so that the error must say feature 2 and not
    // simply the first.
    const std::string good = Feature("[0, 0]", "[4, 52]");
    // Each text breaks one rule and otherwise gets as far as that check. The case without a body
    // has no motivation either, yet the body is what the message must name. In the last case
    // 385000 and 6672000 are far beyond 180 and 90 degrees, as projected metres would be.
    const std::vector<Case> cases{
        {"not JSON", "{\"type\": ", "a.json: not a JSON file"},
        {"another type", R"({"type": "Manifest"})",
         "a.json: not a georeference annotation (its type is neither \"Annotation\" nor \"AnnotationPage\")"},
        {"another motivation", Annotation(good, "commenting"),
         "a.json: the annotation's motivation is not \"georeferencing\""},
        {"two annotations",
         R"({"type": "AnnotationPage", "items": [)" + Annotation(good) + "," + Annotation(good) + "]}",
         "a.json: the AnnotationPage holds more than one annotation; a fit takes the control points of one image"},
        {"no body", R"({"type": "Annotation"})",
         "a.json: the annotation's body is not a FeatureCollection with \"features\""},
        {"a line", Annotation(good + R"(, {"type": "Feature", "properties": {"resourceCoords": [1, 1]},
                       "geometry": {"type": "LineString", "coordinates": [[4, 52], [5, 53]]}})"),
         "a.json: feature 2: its geometry is not a Point"},
        {"no resourceCoords", Annotation(good + ", " + Feature("[1]", "[4, 52]")),
         "a.json: feature 2: its properties have no \"resourceCoords\" of two finite numbers"},
        {"text for a number", Annotation(Feature("[1, 2]", "[\"4\", 52]")),
         "a.json: feature 1: its Point has no coordinates of two finite numbers"},
        {"metres for degrees", Annotation(Feature("[1, 2]", "[385000, 6672000]")),
         "a.json: feature 1: its coordinates are not a longitude and latitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            piecewise::kit::ParseControlPointText(c.text, "a.json");
            // Reached only if the text was accepted. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "read";
        } catch (const piecewise::kit::Error& e) {
            // Only the kit's own Error is caught. An exception of another type, say from a JSON
            // library, would leave the loop and fail the test.
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

} // namespace
