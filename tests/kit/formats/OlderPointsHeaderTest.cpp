// The .points files of QGIS 3.10 and earlier: pixelX and pixelY where later files say sourceX
// and sourceY.
#include <gtest/gtest.h>

#include "formats/ControlPoints.h"

namespace {

TEST(ControlPoints, OlderPointsHeaderNamesThePixelColumns)
{
    piecewise::kit::ControlPoints points = piecewise::kit::ParseControlPoints(
        "mapX,mapY,pixelX,pixelY,enable\n512000.5,4212000.25,10.5,-20.25,1\n1,2,3,-4,0\n7,8,5,-6,1\n", "old.points");
    ASSERT_EQ(points.pairs.size(), 2u);
    EXPECT_EQ(points.pairs[0].source.x, 10.5);
    EXPECT_EQ(points.pairs[0].source.y, 20.25);
    EXPECT_EQ(points.pairs[0].target.x, 512000.5);
    EXPECT_EQ(points.pairs[0].target.y, 4212000.25);
    EXPECT_EQ(points.pairs[1].source.x, 5);
    EXPECT_EQ(points.pairs[1].source.y, 6);
    EXPECT_EQ(points.lines, (std::vector<int64_t>{2, 4}));
    EXPECT_TRUE(points.notes.empty());
    // The disabled row is kept apart, with its line, for a check to show.
    ASSERT_EQ(points.disabledPairs.size(), 1u);
    EXPECT_EQ(points.disabledPairs[0].source.x, 3);
    EXPECT_EQ(points.disabledPairs[0].source.y, 4);
    EXPECT_EQ(points.disabledPairs[0].target.x, 1);
    EXPECT_EQ(points.disabledPairs[0].target.y, 2);
    EXPECT_EQ(points.disabledLines, (std::vector<int64_t>{3}));
}

} // namespace
