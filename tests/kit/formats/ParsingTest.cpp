// Parsers of the kit's inputs: control point files, world files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formats/ControlPoints.h"
#include "formats/WorldFile.h"
#include "piecewise/kit/Error.h"

namespace {

using piecewise::kit::Error;

// Feeds short texts to the control point and world file parsers and checks the values, the line
// numbers kept with them, the notes and the exact error messages. This helper runs an action and
// turns the kit's Error into its text, so a refusal can be compared like any other value. An
// action that does not throw gives "(no error)", which matches none of the expected messages and
// so fails the check. Exceptions of other types pass through and fail the test by themselves.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ControlPoints, PlainTextWithCommentsHeaderAndCommas)
{
    // The rows mix spaces, a trailing comment, commas with a carriage return, and a tab after
    // leading blanks; each must still come out as one pair.
    piecewise::kit::ControlPoints points = piecewise::kit::ParseControlPoints("# survey\n"
                                                                              "x y X Y\n"
                                                                              "0 0 100 200   # corner\n"
                                                                              "10,0,110,200\r\n"
                                                                              "\n"
                                                                              "  0\t10 100 210\n",
                                                                              "gcps.txt");
    ASSERT_EQ(points.pairs.size(), 3u);
    EXPECT_EQ(points.lines, (std::vector<int64_t>{3, 4, 6}));
    EXPECT_EQ(points.pairs[1].source.x, 10);
    EXPECT_EQ(points.pairs[1].target.x, 110);
    EXPECT_EQ(points.pairs[2].source.y, 10);
    EXPECT_EQ(points.pairs[2].target.y, 210);
}

TEST(ControlPoints, QgisPointsFileByColumnNames)
{
    // Columns out of the usual order; y of the raster negative downwards; disabled row kept apart.
    piecewise::kit::ControlPoints points =
        piecewise::kit::ParseControlPoints("#CRS: EPSG:3067\n"
                                           "sourceX,sourceY,mapX,mapY,enable,dX,dY,residual\n"
                                           "10.5,-20.25,512000.5,4212000.25,1,0,0,0\n"
                                           "30,-40,512100,4211900,0,0,0,0\n"
                                           "50,-60,512200,4211800,1,0,0,0\n",
                                           "scan.points");
    ASSERT_EQ(points.pairs.size(), 2u);
    EXPECT_EQ(points.pairs[0].source.x, 10.5);
    // The sign of sourceY is turned, so that -20.25 in the file becomes 20.25 here, with y growing
    // downwards.
    EXPECT_EQ(points.pairs[0].source.y, 20.25);
    EXPECT_EQ(points.pairs[0].target.x, 512000.5);
    EXPECT_EQ(points.pairs[0].target.y, 4212000.25);
    EXPECT_EQ(points.lines, (std::vector<int64_t>{3, 5}));
    ASSERT_EQ(points.disabledPairs.size(), 1u);
    EXPECT_EQ(points.disabledPairs[0].source.x, 30);
    EXPECT_EQ(points.disabledPairs[0].source.y, 40);
    EXPECT_EQ(points.disabledPairs[0].target.x, 512100);
    EXPECT_EQ(points.disabledLines, (std::vector<int64_t>{4}));

    // An older file without enable, dX, dY, residual.
    piecewise::kit::ControlPoints old =
        piecewise::kit::ParseControlPoints("mapX,mapY,sourceX,sourceY\n1,2,3,-4\n", "old.points");
    // Without an enable column a row counts as enabled.
    ASSERT_EQ(old.pairs.size(), 1u);
    EXPECT_EQ(old.pairs[0].source.y, 4);
}

TEST(ControlPoints, MalformedInputsNameTheirLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // A row of names passes as a header only once and only before the data: the third case has a
    // second such row, the fourth has one after a point. The fifth shows that nan is refused as a
    // coordinate and does not turn its row into a header either.
    const Case cases[] = {
        {"0 0 1 1\n0 0 1\n", "f line 2: expected \"x y X Y\" with four numbers, got \"0 0 1\""},
        {"0 0 1 1\n0 0 1 1 5\n", "f line 2: expected \"x y X Y\", got 5 fields"},
        {"x y X Y\nname y X Y\n", "f line 2: expected \"x y X Y\" with four numbers, got \"name y X Y\""},
        {"0 0 1 1\nx y X Y\n", "f line 2: expected \"x y X Y\" with four numbers, got \"x y X Y\""},
        {"0 0 nan 1\n", "f line 1: expected \"x y X Y\" with four numbers, got \"0 0 nan 1\""},
        {"mapX,mapY,sourceY,enable\n1,2,3,1\n", "f line 1: the header has no sourceX column"},
        {"mapX,mapY,sourceX,sourceY,enable\n1,2,3\n",
         "f line 2: expected numbers in the mapX, mapY, sourceX and sourceY columns"},
        {"mapX,mapY,sourceX,sourceY,enable\n1,2,3,4,yes\n", "f line 2: the enable column is not 0 or 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { piecewise::kit::ParseControlPoints(c.text, "f"); }), c.error) << c.text;
    }
}

TEST(ControlPoints, RepeatsDroppedOrRefused)
{
    piecewise::kit::ControlPoints same = piecewise::kit::ParseControlPoints("0 0 1 1\n5 5 6 6\n0 0 1 1\n", "f");
    piecewise::kit::RemoveRepeatedPoints(same, "f");
    EXPECT_EQ(same.pairs.size(), 2u);
    EXPECT_EQ(same.notes, (std::vector<std::string>{"1 repeated control point skipped"}));

    // Here source (0, 0) is given the targets (1, 1) and (1, 2). Neither can be preferred, so the
    // call throws and names both lines.
    piecewise::kit::ControlPoints clash = piecewise::kit::ParseControlPoints("0 0 1 1\n5 5 6 6\n0 0 1 2\n", "f");
    EXPECT_EQ(ErrorOf([&] { piecewise::kit::RemoveRepeatedPoints(clash, "f"); }),
              "f line 3: source point 0 0 repeats line 1 with a different target");
}

TEST(WorldFile, TextOrderAndPaths)
{
    // The array holds the affine row by row, X = 2x + 0.5y + 500001 and Y = -0.25x - 2y + 6700000,
    // while the file goes column by column: elements 0, 3, 1, 4, 2, 5. The offsets are written
    // unchanged, with no half-pixel shift.
    std::array<double, 6> affine{2, 0.5, 500001, -0.25, -2, 6700000};
    EXPECT_EQ(piecewise::kit::WorldFileText(affine), "2\n-0.25\n0.5\n-2\n500001\n6700000\n");
    EXPECT_EQ(piecewise::kit::ParseWorldFile(piecewise::kit::WorldFileText(affine), "w"), affine);
    EXPECT_EQ(ErrorOf([] { piecewise::kit::ParseWorldFile("1\n2\n3\n", "w.pgw"); }),
              "w.pgw: not a world file (expected six numbers)");
    EXPECT_EQ(piecewise::kit::WorldFilePathFor("out/map.png"), "out/map.pgw");
    // Only the extension is rewritten, to its first and last letters in lower case plus w; the
    // name keeps its capitals.
    EXPECT_EQ(piecewise::kit::WorldFilePathFor("out/MAP.PNG"), "out/MAP.pgw");
    // The dot belongs to the folder, so the file has no extension to shorten and gets .wld.
    EXPECT_EQ(piecewise::kit::WorldFilePathFor("out.d/map"), "out.d/map.wld");
}

} // namespace
