// The tool's option values with structure: sizes and number lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ArgumentText.h"
#include "piecewise/kit/Error.h"

namespace {

using piecewise::kit::Error;

// Returns the text of the kit error the action throws. An action that throws nothing yields "(no
// error)", so a missing refusal shows up as a text mismatch; an exception of another type passes
// through and fails the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ArgumentText, SizesAndListsWithTheirErrors)
{
    piecewise::kit::Size size = pwx::ParseSize("640x480", "--size");
    EXPECT_EQ(size.columns, 640);
    EXPECT_EQ(size.rows, 480);
    EXPECT_EQ(pwx::ParseNumberList("1,-2.5,3e2", 3, "--x"), (std::vector<double>{1, -2.5, 300}));
    EXPECT_EQ(ErrorOf([] { pwx::ParseSize("640", "--size"); }),
              "--size \"640\": expected COLSxROWS with two positive whole numbers");
    // Not a hexadecimal number here but 0 columns by 5 rows, refused because 0 is not positive.
    EXPECT_EQ(ErrorOf([] { pwx::ParseSize("0x5", "--size"); }),
              "--size \"0x5\": expected COLSxROWS with two positive whole numbers");
    EXPECT_EQ(ErrorOf([] { pwx::ParseNumberList("1,2", 6, "--affine"); }),
              "--affine \"1,2\": expected 6 comma-separated numbers");
    // The empty middle item is refused, not read as 0.
    EXPECT_EQ(ErrorOf([] { pwx::ParseNumberList("1,,2", 3, "--origin"); }),
              "--origin \"1,,2\": expected 3 comma-separated numbers");
}

} // namespace
