// Importing control points and triangulations, and exporting models, through the kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Export.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::PointPair;

// Drives the kit's import and export calls from outside: text or a file goes in, and the checks
// read the resulting point pairs, mapped coordinates or written text. Errors are compared only by
// how they start, which has to name the input, so the rest of a message may change. Exported
// GeoJSON and SVG are checked by counting substrings rather than by parsing, so those checks
// depend on the exact spacing and key spelling that is written.
class KitImportExport : public pwtest::HostFixture {};

// Counts matches that do not overlap, since the search resumes after the whole match. part must
// not be empty: an empty one would be found at the same position again and again, and the loop
// would not end.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

TEST_F(KitImportExport, ControlPointTextPlainAndFromQgis)
{
    std::vector<PointPair> plain = piecewise::kit::ParseControlPointText("# x y X Y\n1 2 3 4\n5,6,7,8\n", "gcps");
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1].source.x, 5);
    EXPECT_EQ(plain[1].target.y, 8);
    // The enable column switches a row on or off, so the second row, with 0, gives no pair and one
    // is left.
    std::vector<PointPair> qgis = piecewise::kit::ParseControlPointText(
        "mapX,mapY,sourceX,sourceY,enable\n100,200,1,-2,1\n300,400,5,-6,0\n", "map.points");
    ASSERT_EQ(qgis.size(), 1u);
    EXPECT_EQ(qgis[0].source.y, 2); // the file's rows run negative
    EXPECT_EQ(qgis[0].target.x, 100);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // message begins with this text.
    EXPECT_EQ(kittest::ErrorOf([] {
                  piecewise::kit::ParseControlPointText("1 2 3 4\n1 2 x 4\n", "gcps");
              }).rfind("gcps line 2", 0),
              0u);
    EXPECT_EQ(kittest::ErrorOf([] {
                  piecewise::kit::ReadControlPointFile("/nonexistent/gcps.txt");
              }).rfind("/nonexistent/gcps.txt", 0),
              0u);
}

TEST_F(KitImportExport, TriangulationFileBecomesAModel)
{
    std::string path = pwtest::SourcePath("tests/fixtures/two-triangles.json");
    piecewise::kit::Model model = piecewise::kit::ImportTriangulationFile(path);
    // The degenerate triangle is left out; the file's nearest_side fallback lives in piece 0.
    EXPECT_EQ(model.PieceCount(), 3);
    // Packed as x, y: the points (0, 0), (10, 10) and (50, 50). Map overwrites them in place.
    std::vector<double> xy{0, 0, 10, 10, 50, 50};
    model.Map(xy);
    EXPECT_NEAR(xy[0], 100.25, 1e-9);
    EXPECT_NEAR(xy[1], 1000.5, 1e-9);
    EXPECT_NEAR(xy[2], 110, 1e-9);
    EXPECT_NEAR(xy[3], 1011, 1e-9);
    // Far beyond the corner (10, 10): the first triangle there, 0 1 2, carries on at any distance
    // (X = 100.25 + 1.025 x - 0.05 y, Y = 1000.5 + 0.05 x + y).
    EXPECT_NEAR(xy[4], 149, 1e-9);
    // At (50, 50) X is 100.25 + 51.25 - 2.5 = 149 and Y is 1000.5 + 2.5 + 50 = 1053.
    EXPECT_NEAR(xy[5], 1053, 1e-9);
    // A kind has no use there: no point reaches piece 0.
    piecewise::kit::Model fromText =
        piecewise::kit::ImportTriangulationText(pwtest::ReadText(path), "tin", piecewise::kit::DefaultKind::Affine);
    EXPECT_EQ(fromText.PieceCount(), 3);
    EXPECT_EQ(fromText.Pieces()[0].kind, "nearest-side");

    EXPECT_EQ(kittest::ErrorOf([] { piecewise::kit::ImportTriangulationText("{", "tin"); }).rfind("tin: ", 0), 0u);
    EXPECT_EQ(kittest::ErrorOf([] {
                  piecewise::kit::ImportTriangulationFile("/nonexistent/tin.json");
              }).rfind("/nonexistent/tin.json", 0),
              0u);
}

TEST_F(KitImportExport, GeoJsonHasAFeaturePerRegionAndSvgBothPanels)
{
    piecewise::kit::FitOptions pieceZeroAlone; // the triangles and piece 0, nothing else
    pieceZeroAlone.outside = piecewise::kit::OutsideKind::Default;
    piecewise::kit::FitResult fit = piecewise::kit::Fit(kittest::SquarePoints(), pieceZeroAlone);
    size_t triangles = fit.triangles.size();
    std::string both = piecewise::kit::ToGeoJson(fit.model);
    EXPECT_EQ(both.rfind("{\"features\":[", 0), 0u) << both.substr(0, 40);
    // With no side given each triangle is written once for the source and once for the
    // destination, and piece 0 adds no feature. The closing quote in the search text keeps
    // "FeatureCollection" out of the count.
    EXPECT_EQ(Occurrences(both, "\"type\":\"Feature\""), 2 * triangles);
    EXPECT_EQ(Occurrences(both, "\"side\":\"source\""), triangles);
    std::string destination = piecewise::kit::ToGeoJson(fit.model, piecewise::kit::RegionSide::Destination);
    EXPECT_EQ(Occurrences(destination, "\"side\":\"source\""), 0u);
    EXPECT_EQ(Occurrences(destination, "\"side\":\"destination\""), triangles);
    // A model without pieces still gives a complete collection, with its line end, rather than an
    // error or empty text.
    EXPECT_EQ(piecewise::kit::ToGeoJson(piecewise::kit::Model()), "{\"features\":[],\"type\":\"FeatureCollection\"}\n");

    std::string svg = piecewise::kit::ToSvg(fit.model, 200);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // Each triangle is titled in both panels, hence twice the count.
    EXPECT_EQ(Occurrences(svg, "<title>piece "), 2 * triangles) << svg;
}

} // namespace
