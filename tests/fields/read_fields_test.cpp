// The input fields (f14.6) and (I8) of the console dialogue.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "io/fixed_fields.hpp"

namespace orbisca {
namespace {

constexpr const char* bad_real = "Bad value during floating point read";
constexpr const char* bad_integer = "Bad value during integer read";

template <typename Read>
void expect_field_error(Read read, std::string_view line, const char* message) {
  try {
    (void)read(line);
    ADD_FAILURE() << "no error for \"" << line << "\"";
  } catch (const field_error& e) {
    EXPECT_STREQ(e.what(), message) << "line \"" << line << "\"";
  }
}

struct real_case {
  std::string_view line;
  double value;
};

TEST(RealField, ReadsTheDecimalValueOfTheFirst14Columns) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const real_case cases[] = {
      // No point: six implied decimals, an exponent applies on top.
      {"5", 0.000005},
      {"180", 0.00018},
      {"15E2", 0.0015},
      {"-25", -0.000025},
      {"1234567", 1.234567},
      // With a point the digits stand as written.
      {"5.", 5.0},
      {"5.0", 5.0},
      {".5", 0.5},
      {"+2.5", 2.5},
      {"-2.5", -2.5},
      {"0.1", 0.1},
      {"180.", 180.0},
      {"0.3333", 0.3333},
      // Exponents: E, D in either case, or a sign right after the digits.
      {"1.5E3", 1500.0},
      {"1.5e3", 1500.0},
      {"1.5D3", 1500.0},
      {"1.5d-3", 0.0015},
      {"1.5E+3", 1500.0},
      {"1.5+3", 1500.0},
      {"1.5-3", 0.0015},
      {"1.+3", 1000.0},
      {"1E6", 1.0},
      // Blanks anywhere are ignored; a comma ends the field.
      {"  1 8 0 .  ", 180.0},
      {"1.5 E 3", 1500.0},
      {"1.5,99", 1.5},
      {"  2.,x", 2.0},
      // Only columns 1-14 count.
      {"12345678901234567", 12345678.901234},
      {"        1.5   junk", 1.5},
      {"123456789012.3456", 123456789012.3},
      // Empty and blank fields are zero.
      {"", 0.0},
      {"              ", 0.0},
      {",5", 0.0},
      // Out of range: infinity and zero; huge exponents are harmless.
      {"1.E400", inf},
      {"-1.E400", -inf},
      {"1.E-400", 0.0},
      {"1E99999999999", inf},
      {"1.E-9999999999", 0.0},
      {"0E9999999999", 0.0},
      {"4.9E-324", std::numeric_limits<double>::denorm_min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_real_field(c.line), c.value) << "line \"" << c.line << "\"";
  }
}

TEST(RealField, KeepsTheSignOfZero) {
  EXPECT_TRUE(std::signbit(read_real_field("-0.")));
  EXPECT_TRUE(std::signbit(read_real_field("-0")));
  EXPECT_FALSE(std::signbit(read_real_field("0.")));
  EXPECT_FALSE(std::signbit(read_real_field("")));
  EXPECT_TRUE(std::signbit(read_real_field_extended("-0.")));
}

TEST(RealField, ExtendedReadRoundsOnceToThe64BitSignificand) {
  struct extended_case {
    std::string_view line;
    long double value;
  };
  const extended_case cases[] = {
      {"0.1", 0.1L},
      {"180.", 180.0L},
      {"180", 0.00018L},
      {"0.3333", 0.3333L},
      {"-1.5+3", -1500.0L},
      {"1.E-4940", 1.0E-4940L},  // subnormal
      {"1.E4933", std::numeric_limits<long double>::infinity()},
      {"", 0.0L},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_real_field_extended(c.line), c.value)
        << "line \"" << c.line << "\"";
  }
  // Not a binary64 widened afterwards.
  EXPECT_NE(read_real_field_extended("0.1"), static_cast<long double>(0.1));
}

TEST(RealField, RejectsAnythingButANumber) {
  const std::string_view lines[] = {
      "q",     "1.5x",  "x1.5",  "1/2",    "1..5",  "1.5.",   // stray
      ".",     "+",     "-",     "+.",     "E5",    "-E5",    // no digit
      "1.5E",  "1.5E+", "1.5+",  "1.5E-",  "1.5D",          // no exponent
      "1.5E3.", "1.5E3E", "1.5E+-3", "--5",  "+-5",  "1.5Q3",
      "1.5\t",
  };
  for (const auto line : lines) {
    expect_field_error(read_real_field, line, bad_real);
    expect_field_error(read_real_field_extended, line, bad_real);
  }
  // A bad character after column 14 or after a comma is never seen.
  EXPECT_EQ(read_real_field("1.5           q"), 1.5);
  EXPECT_EQ(read_real_field("1.5,q"), 1.5);
}

TEST(IntegerField, ReadsSignAndDigitsOfTheFirst8Columns) {
  struct integer_case {
    std::string_view line;
    std::int32_t value;
  };
  const integer_case cases[] = {
      {"9", 9},          {" 9", 9},          {"9   ", 9},
      {"       9", 9},   {"-12", -12},       {"+7", 7},
      {"1 2", 12},       {"- 3", -3},        {"12,34", 12},
      {"", 0},           {"        ", 0},    {",9", 0},
      {"99999999", 99999999},                {"-9999999", -9999999},
      {"123456789", 12345678},               {"1       9", 1},
      {"00000042", 42},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_integer_field(c.line), c.value)
        << "line \"" << c.line << "\"";
  }
}

TEST(IntegerField, RejectsAnythingButSignAndDigits) {
  const std::string_view lines[] = {
      "9.", "1e3", "1.5", "x", "+", "-", "       -5", "1-2", "--1", "9 x",
  };
  for (const auto line : lines) {
    expect_field_error(read_integer_field, line, bad_integer);
  }
}

}  // namespace
}  // namespace orbisca
