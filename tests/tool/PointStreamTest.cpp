// The tool's point stream in process: batching does not change the output, and the points before
// a bad line go out first.
#include <gtest/gtest.h>

#include <sstream>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/Model.h"
#include "PointStream.h"

namespace {

// Both tests feed text through TransformStream in memory, on a model fitted from six control
// points, and compare the output as exact strings.
piecewise::kit::Model Square()
{
    return piecewise::kit::Fit(
               piecewise::kit::ParseControlPointText(
                   "0 0 100 200\n10 0 120 200\n0 10 100 180\n10 10 120 180\n5 5 110.5 190.25\n2 7 104 186\n", "g"))
        .model;
}

TEST(PointStream, BatchSizeDoesNotChangeTheOutput)
{
    const piecewise::kit::Model model = Square();
    std::string input = "# first\n1 1 a\n2 2\n\n3 3 b c\n# mid\n4 4\n-5 20 outside\n6 6\n";
    std::string reference;
    // A batch of 4096 takes the whole input at once and its output becomes the reference; the
    // small sizes make batches end among the comment and blank lines.
    for (int32_t batch : {4096, 1, 2, 3}) {
        std::istringstream in(input);
        std::ostringstream out;
        // Six is the number of point lines, the one outside the control points included; comments
        // and the blank line do not count.
        EXPECT_EQ(pwx::TransformStream(model, in, out, "stdin", batch), 6) << batch;
        if (reference.empty()) {
            reference = out.str();
        }
        EXPECT_EQ(out.str(), reference) << batch;
    }
    EXPECT_EQ(reference.substr(0, 8), "# first\n");
    EXPECT_NE(reference.find("\n\n"), std::string::npos);
    EXPECT_NE(reference.find(" b c\n# mid\n"), std::string::npos);
}

TEST(PointStream, PointsBeforeABadLineAreWrittenFirst)
{
    const piecewise::kit::Model model = Square();
    std::istringstream in("0 0\n10 10\nbad\n5 5\n");
    std::ostringstream out;
    try {
        pwx::TransformStream(model, in, out, "pts.txt");
        FAIL() << "no error";
    } catch (const piecewise::kit::Error& e) {
        EXPECT_STREQ(e.what(), "pts.txt line 3: expected \"x y [rest]\" with two numbers, got \"bad\"");
    }
    // Both inputs are control points, so their images are the given targets; the point after the
    // bad line is absent.
    EXPECT_EQ(out.str(), "100 200\n120 180\n");
}

} // namespace
