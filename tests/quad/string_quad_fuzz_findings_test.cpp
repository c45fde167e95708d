// string_quad on the texts fuzz/string_quad.cpp found.
#include <gtest/gtest.h>

#include <string>

#include "quadruple_precision.hpp"
#include "quadruple_precision/decimal_text.hpp"

namespace {

using quadruple_precision::quad;
using quadruple_precision::string_quad;

// Blanks between the sign and the digits.  Once the sign is taken off, the
// text starts with them, and its end was taken to be its length without
// leading and trailing blanks rather than the position of its last
// non-blank: the exponent letter was missed or cut wrongly and, with an
// exponent far enough to the right, std::string::replace threw
// std::length_error out of string_quad.  The blanks are read like those
// inside a digit group: the text has the value of the same text without them.
TEST(StringQuadFuzzFindings, BlanksAfterTheSign) {
  struct same_value {
    const char* text;
    const char* without_blanks;
  };
  for (const same_value c : {same_value{" -       1.35456788E10", "-1.35456788E10"}, same_value{"-    1.5E3", "-1.5E3"},
                             same_value{"- 1.5E3", "-1.5E3"}, same_value{"+   2.5", "2.5"},
                             same_value{"-  12345678901234.5", "-12345678901234.5"}}) {
    SCOPED_TRACE(c.text);
    quad read{-9.0, -9.0}, expected{-9.0, -9.0};
    int ier = -1, expected_ier = -1;
    ASSERT_NO_THROW(string_quad(c.text, read, ier));
    string_quad(c.without_blanks, expected, expected_ier);
    ASSERT_EQ(expected_ier, 0);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(read.hi, expected.hi);
    EXPECT_EQ(read.lo, expected.lo);
  }
}

}  // namespace
