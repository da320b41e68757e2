// Numbers in and out: shortest round-trip text, and whole fields only.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "piecewise/kit/NumberText.h"

namespace {

// Feeds the text made from each double back to the parser and demands the same double, then checks
// both conversions alone, against fixed spellings and against fields that must be refused.
TEST(NumberText, ShortestTextReadsBackExactly)
{
    const double values[] = {0.1, 1.0 / 3.0, 6700000.123456789, -2.5e-300, 5e-324, 1e22, -0.0, 123456789012345678.0};
    for (double v : values) {
        std::string text = piecewise::kit::ShortestText(v);
        double back = 0.0;
        ASSERT_TRUE(piecewise::kit::ParseNumber(text, back)) << text;
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so a lost minus sign would pass the next check;
        // the sign bit is compared separately.
        EXPECT_EQ(std::signbit(back), std::signbit(v)) << text;
        EXPECT_EQ(back, v) << text;
    }
    EXPECT_EQ(piecewise::kit::ShortestText(0.1), "0.1");
    EXPECT_EQ(piecewise::kit::ShortestText(2.0), "2");
    EXPECT_EQ(piecewise::kit::ShortestText(500000.0), "500000");
    EXPECT_EQ(piecewise::kit::ShortestText(6700003.2), "6700003.2");
    // Plain notation is expected although 1e-05 has two characters fewer, so the shortest text is
    // not simply the one with the fewest characters.
    EXPECT_EQ(piecewise::kit::ShortestText(0.00001), "0.00001");
    EXPECT_EQ(piecewise::kit::ShortestText(1e22), "1e+22");
    EXPECT_EQ(piecewise::kit::ShortestText(2.5e-7), "2.5e-07");
    EXPECT_EQ(piecewise::kit::ShortestText(-0.0), "-0");
    EXPECT_EQ(piecewise::kit::ShortestText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(piecewise::kit::ShortestText(std::nan("")), "nan");
}

TEST(NumberText, ParseAcceptsWholeFieldsOnly)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {{"12.5", true, 12.5}, {"+3", true, 3},    {"-1e3", true, -1000}, {"", false, 0},
                          {"+", false, 0},      {"1.5x", false, 0}, {" 1", false, 0},      {"1,5", false, 0},
                          {"abc", false, 0},    {"0x10", false, 0}};
    for (const Case& c : cases) {
        double value = 0.0;
        EXPECT_EQ(piecewise::kit::ParseNumber(c.text, value), c.ok) << c.text;
        // For a refused field the return value alone is checked; the 0 in those rows is filler.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

} // namespace
