// Control point files as hosts read them: text files and rasters that carry GCPs, with the line
// of each pair and the reader's notes, and fits from them that name those lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::ControlPointFile;

class KitControlPointFile : public pwtest::HostFixture {};

// A VRT is a raster GDAL reads from text: four GCPs of a 40 x 30 image, the third repeated.
std::string GcpRaster(const std::string& projection)
{
    return "<VRTDataset rasterXSize=\"40\" rasterYSize=\"30\">\n"
           "  <GCPList Projection=\"" +
           projection +
           "\">\n"
           "    <GCP Id=\"1\" Pixel=\"0\" Line=\"0\" X=\"500000\" Y=\"7000000\"/>\n"
           "    <GCP Id=\"2\" Pixel=\"40\" Line=\"0\" X=\"500040\" Y=\"7000000\"/>\n"
           "    <GCP Id=\"3\" Pixel=\"0\" Line=\"30\" X=\"500000\" Y=\"6999970\"/>\n"
           "    <GCP Id=\"4\" Pixel=\"40\" Line=\"30\" X=\"500040\" Y=\"6999970\"/>\n"
           "    <GCP Id=\"5\" Pixel=\"0\" Line=\"30\" X=\"500000\" Y=\"6999970\"/>\n"
           "  </GCPList>\n"
           "  <VRTRasterBand dataType=\"Byte\" band=\"1\"/>\n"
           "</VRTDataset>\n";
}

// A raster was read as text and gave no points; now its GCPs come through GDAL.
TEST_F(KitControlPointFile, ARastersGcpsWithTheirNumbersAndCrs)
{
    pwtest::TempFolder folder;
    const std::string path = folder / "scan.vrt";
    pwtest::WriteText(path, GcpRaster("EPSG:3067"));
    ControlPointFile file = piecewise::kit::LoadControlPointFile(path);
    ASSERT_EQ(file.pairs.size(), 5u);
    EXPECT_EQ(file.lines, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(file.pairs[1].source.x, 40);
    EXPECT_EQ(file.pairs[3].target.y, 6999970);
    EXPECT_NE(file.crs.find("3067"), std::string::npos) << file.crs;
    EXPECT_EQ(file.notes, (std::vector<std::string>{"the GCPs' CRS: ETRS89 / TM35FIN(E,N)"}));

    piecewise::kit::FitResult fit = piecewise::kit::Fit(file, {}, path);
    EXPECT_EQ(fit.model.Crs().output, file.crs);
    EXPECT_EQ(fit.model.Crs().input, "");
    EXPECT_EQ(fit.notes,
              (std::vector<std::string>{"the GCPs' CRS: ETRS89 / TM35FIN(E,N)", "1 repeated control point skipped"}));
    EXPECT_EQ(fit.lines, (std::vector<int64_t>{1, 2, 3, 4}));
    std::vector<double> centre{20, 15};
    fit.model.Map(centre);
    EXPECT_NEAR(centre[0], 500020, 1e-6);
    EXPECT_NEAR(centre[1], 6999985, 1e-6);

    // A raster without GCPs, and one GDAL cannot read, are one line each.
    pwtest::WriteText(folder / "bare.vrt", "<VRTDataset rasterXSize=\"4\" rasterYSize=\"3\">\n"
                                           "  <VRTRasterBand dataType=\"Byte\" band=\"1\"/>\n</VRTDataset>\n");
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::LoadControlPointFile(folder / "bare.vrt"); }),
              folder / "bare.vrt" + ": the raster carries no GCPs");
    pwtest::WriteText(folder / "text.tif", "0 0 0 0\n");
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::LoadControlPointFile(folder / "text.tif"); }),
              folder / "text.tif" + ": not a raster GDAL can read");
}

// A CRS given stands in for the file's own, which is then not read.
TEST_F(KitControlPointFile, AGivenCrsStandsInForTheFilesLine)
{
    pwtest::TempFolder folder;
    const std::string path = folder / "gcps.txt";
    pwtest::WriteText(path, "#CRS: not a crs at all\n0 0 0 0\n10 0 10 0\n\n0 10 0 10\n");
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::LoadControlPointFile(path); }).rfind(path + " line 1: #CRS:", 0),
              0u);
    ControlPointFile file = piecewise::kit::LoadControlPointFile(path, "EPSG:3067");
    EXPECT_EQ(file.crs, "EPSG:3067");
    EXPECT_EQ(file.lines, (std::vector<int64_t>{2, 3, 5}));
}

// The lines in a fit's messages and warnings are the file's.
TEST_F(KitControlPointFile, AFitNamesTheFilesLines)
{
    pwtest::TempFolder folder;
    const std::string path = folder / "gcps.txt";
    // The centre's target lies beyond the square's right side: the triangle on that side folds.
    pwtest::WriteText(path, "# x y X Y\n0 0 0 0\n10 0 10 0\n0 10 0 10\n\n10 10 10 10\n5 5 15 5\n");
    piecewise::kit::FitResult fit = piecewise::kit::Fit(piecewise::kit::LoadControlPointFile(path), {}, path);
    EXPECT_EQ(fit.lines, (std::vector<int64_t>{2, 3, 4, 6, 7}));
    ASSERT_EQ(fit.warnings.size(), 2u); // the fold, then the advice on folds
    EXPECT_EQ(fit.warnings[1].rfind("where the map folds, ", 0), 0u) << fit.warnings[1];
    const std::string& warning = fit.warnings[0];
    const std::string start = "the image of the triangle of lines ", end = " is folded over";
    ASSERT_EQ(warning.rfind(start, 0), 0u) << warning;
    ASSERT_GT(warning.size(), start.size() + end.size());
    EXPECT_EQ(warning.substr(warning.size() - end.size()), end) << warning;
    std::string lines = warning.substr(start.size(), warning.size() - start.size() - end.size());
    std::replace(lines.begin(), lines.end(), ',', ' ');
    std::istringstream numbers(lines);
    std::set<int64_t> named{std::istream_iterator<int64_t>(numbers), std::istream_iterator<int64_t>()};
    EXPECT_EQ(named, (std::set<int64_t>{3, 6, 7})) << warning;
    EXPECT_EQ(fit.summary.rfind("5 control points, 13 pieces: piece 0 affine least squares, pieces 1 to 4 exact "
                                "affines on the Delaunay triangles, pieces 5 to 12 a skirt beyond the hull\n"
                                "outside the triangles: skirt, largest jump at the hull ",
                                0),
              0u)
        << fit.summary;
    EXPECT_NE(fit.summary.find(" at line 7 (5 5)\n"), std::string::npos) << fit.summary;

    pwtest::WriteText(path, "0 0 0 0\n\n10 0 10 0\n0 10 0 10\n0 10 1 1\n");
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::Fit(piecewise::kit::LoadControlPointFile(path), {}, path); }),
              path + " line 5: source point 0 10 repeats line 4 with a different target");
}

} // namespace
