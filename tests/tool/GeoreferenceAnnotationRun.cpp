// pwxform fit on a IIIF Georeference Annotation: the same model as from a raster whose GDAL GCPs
// carry the same pixel positions, so that both count pixels as GDAL does.
#include <gtest/gtest.h>

#include <string>

#include "ToolTestSupport.h"

namespace {

using tooltest::RunTool;
using tooltest::TempFolder;

// Writes one set of control points in two forms, as an annotation and as GCPs on a raster, fits
// both and lets compare judge the models.
TEST(GeoreferenceAnnotationRun, FitsAsTheSameGcpsInARasterDo)
{
    TempFolder folder;
    // Corners and centre of a 400 by 300 sheet, and a point at the centre of its first pixel.
    struct Gcp {
        // The values stay text so that both forms receive the same digits, with no number
        // formatting in between.
        const char* pixel;
        const char* line;
        const char* lon;
        const char* lat;
    };
    // A reader that counted from pixel centres would be off by half a pixel at each point, and the
    // two models would differ.
    const Gcp gcps[] = {{"0", "0", "4.25", "52.5"},     {"400", "0", "5.0", "52.5"},
                        {"400", "300", "5.0", "51.75"}, {"0", "300", "4.25", "51.75"},
                        {"200", "150", "4.62", "52.1"}, {"0.5", "0.5", "4.2511", "52.4989"}};
    std::string features, gcpFlags;
    for (const Gcp& g : gcps) {
        // Longitude comes before latitude both in GeoJSON coordinates and in the -gcp arguments,
        // so the fields go into the two strings in the same order.
        features += std::string(features.empty() ? "" : ",") +
                    R"({"type": "Feature", "properties": {"resourceCoords": [)" + g.pixel + ", " + g.line +
                    R"(]}, "geometry": {"type": "Point", "coordinates": [)" + g.lon + ", " + g.lat + "]}}";
        gcpFlags += std::string(" -gcp ") + g.pixel + " " + g.line + " " + g.lon + " " + g.lat;
    }
    tooltest::WriteText(folder / "sheet.json",
                        R"({"type": "Annotation", "motivation": "georeferencing",
                            "target": "https://example.org/iiif/sheet/full/max/0/default.jpg",
                            "body": {"type": "FeatureCollection", "features": [)" +
                            features + "]}}");
    std::string out;
    // The && makes the exit code cover both commands. -a_srs gives the GCPs the CRS that the
    // annotation implies by its longitudes and latitudes.
    ASSERT_EQ(tooltest::RunApp("gdal_create -q -of GTiff -outsize 400 300 -bands 1 " + folder / "blank.tif" +
                                   " && gdal_translate -q -a_srs EPSG:4326" + gcpFlags + " " + folder / "blank.tif " +
                                   folder / "sheet.tif",
                               &out),
              0)
        << out;

    tooltest::RunResult annotated = RunTool({"fit", folder / "sheet.json", "-o", folder / "a.pwm"});
    ASSERT_EQ(annotated.exitCode, 0) << annotated.err;
    // Six points, four of them on the hull, make 2 * 6 - 2 - 4 = 6 triangles. With piece 0 and the
    // eight skirt pieces that is 15.
    EXPECT_EQ(annotated.out.substr(0, annotated.out.find('\n')),
              "6 control points, 15 pieces: piece 0 affine least squares, pieces 1 to 6 exact affines on the Delaunay "
              "triangles, pieces 7 to 14 a skirt beyond the hull");
    tooltest::RunResult raster = RunTool({"fit", folder / "sheet.tif", "-o", folder / "r.pwm"});
    ASSERT_EQ(raster.exitCode, 0) << raster.err;
    tooltest::RunResult compared = RunTool({"compare", folder / "a.pwm", folder / "r.pwm"});
    EXPECT_EQ(compared.out, "same\n") << compared.err;

    tooltest::RunResult info = RunTool({"info", folder / "a.pwm"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // The annotation names no CRS, so EPSG:4326 in the model comes from the reader.
    EXPECT_NE(info.out.find("EPSG:4326"), std::string::npos) << info.out;
}

} // namespace
