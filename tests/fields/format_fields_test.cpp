// The output fields: Fw.d (angle column, "Time = " line), Ew.d (intensity
// columns), Iw (report), the G editing of the echo line and the free format
// of the pair record.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "io/fixed_fields.hpp"

namespace orbisca {
namespace {

constexpr long double inf = std::numeric_limits<long double>::infinity();
constexpr long double nan = std::numeric_limits<long double>::quiet_NaN();
constexpr double dbl_inf = std::numeric_limits<double>::infinity();

struct fixed_case {
  long double value;
  int width;
  int decimals;
  const char* text;
};

// Takes the array by reference so that N follows from the table and rows can be added freely. The
// cast to double serves the failure message alone: 1e4000L shows there as inf, although the
// comparison used the full value.
template <std::size_t N>
void check_fixed(const fixed_case (&cases)[N]) {
  for (const auto& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.width, c.decimals), c.text)
        << "F" << c.width << "." << c.decimals << " of "
        << static_cast<double>(c.value);
  }
}

// Twelve digits, the point and one decimal fill the 14 columns exactly; a minus sign costs one of
// those digits, hence the shorter negative row.
TEST(FixedField, AngleColumnF14_1) {
  const fixed_case cases[] = {
      {0.0L, 14, 1, "           0.0"},
      {0.1, 14, 1, "           0.1"},
      {180.0L, 14, 1, "         180.0"},
      {179.9, 14, 1, "         179.9"},
      {-45.0L, 14, 1, "         -45.0"},
      {0.04, 14, 1, "           0.0"},
      {0.96, 14, 1, "           1.0"},
      {123456789012.3, 14, 1, "123456789012.3"},
      {-12345678901.2, 14, 1, "-12345678901.2"},
  };
  check_fixed(cases);
}

// Rounding happens in two steps: the value is first brought to 23 significant digits, and that
// string is then cut half up. A value just below a half can therefore still go up, as the two
// hexadecimal rows show, whose significands differ by one unit. With no decimals the point is
// still printed, so 2.5 in F3.0 gives " 3.".
TEST(FixedField, CutsThe23DigitStringRoundingHalfUp) {
  const fixed_case cases[] = {
      // Exact halves round away from zero (not to even).
      {12.25L, 14, 1, "          12.3"},
      {-12.25L, 14, 1, "         -12.3"},
      {0.125L, 5, 2, " 0.13"},
      {2.5L, 3, 0, " 3."},
      {0.5L, 2, 0, "1."},
      // 0.05 is 0.05000000000000000277... in binary64.
      {0.05, 14, 1, "           0.1"},
      // 0.15 is 0.14999999999999999445..., 1.0005 is 1.000499999999999945...
      {0.15, 14, 1, "           0.1"},
      {1.0005, 6, 3, " 1.000"},
      {0.0005, 6, 3, " 0.001"},
      // 0.112004999999999999999995663...: 23 digits give 0.11200500000...,
      // which then rounds up; one unit lower stays below the half.
      {0xe562e09fe86833c6p-67L, 8, 5, " 0.11201"},
      {0xe562e09fe86833c5p-67L, 8, 5, " 0.11200"},
      // Carries through every digit.
      {9.96875L, 14, 1, "          10.0"},
      {99.96875L, 14, 1, "         100.0"},
      {99.95, 14, 1, "         100.0"},   // 99.9500000000000028...
      {99.95L, 14, 1, "          99.9"},  // 99.9499999999999999972...,
  };
  check_fixed(cases);
}

// The sign comes from the value, not from the digits left after rounding, so -0.04 prints as -0.0.
// Comparing strings is what makes this visible, since -0.0 and 0.0 are equal as numbers.
TEST(FixedField, SignOfZeroAndOfValuesRoundingToZero) {
  const fixed_case cases[] = {
      {-0.0L, 14, 1, "          -0.0"},
      {-0.04L, 14, 1, "          -0.0"},
      {-0.05, 14, 1, "          -0.1"},
      {-1e-30L, 6, 3, "-0.000"},
  };
  check_fixed(cases);
}

// Whether the field is wide enough is decided after rounding: 99.9994 becomes 99.999 and fits,
// while 99.9996 becomes 100.000, seven characters for six columns.
TEST(FixedField, TimeLineF6_3) {
  const fixed_case cases[] = {
      {0.5L, 6, 3, " 0.500"},
      {0.0L, 6, 3, " 0.000"},
      {1.2344999, 6, 3, " 1.234"},
      {12.3456L, 6, 3, "12.346"},
      {99.9994, 6, 3, "99.999"},
      {99.9996, 6, 3, "******"},
      {100.0L, 6, 3, "******"},
      {1e300L, 6, 3, "******"},
  };
  check_fixed(cases);
}

// An overflowing field is replaced as a whole, never truncated. For -0.5 with three decimals the
// shortest form is "-.500", five characters, so width 4 yields asterisks.
TEST(FixedField, FillsWithAsterisksWhenTooWide) {
  const fixed_case cases[] = {
      {-123456789012.3, 14, 1, "**************"},
      {9999999999999.95L, 14, 1, "**************"},
      {1e4000L, 14, 1, "**************"},
      {-1e4000L, 14, 1, "**************"},
      {123.0L, 4, 1, "****"},
      // The zero before the point is left out only when nothing else fits.
      {0.5L, 4, 3, ".500"},
      {-0.5L, 5, 3, "-.500"},
      {-0.5L, 4, 3, "****"},
  };
  check_fixed(cases);
}

// The F34.32 row has its 1 in the 30th decimal place, which shows that small values keep their
// digits when enough decimals are asked for.
TEST(FixedField, TinyAndSubnormalValues) {
  const fixed_case cases[] = {
      {std::numeric_limits<double>::denorm_min(), 14, 1, "           0.0"},
      {std::numeric_limits<long double>::denorm_min(), 14, 1,
       "           0.0"},
      {-std::numeric_limits<long double>::denorm_min(), 14, 1,
       "          -0.0"},
      {1e-30L, 34, 32, "0.00000000000000000000000000000100"},
  };
  check_fixed(cases);
}

// NaN prints without a sign even when negated. Infinity needs 8 columns and -Infinity 9; a
// narrower field gets asterisks, not a shortened word.
TEST(FixedField, NonFiniteValues) {
  const fixed_case cases[] = {
      {nan, 14, 1, "           NaN"},
      {-nan, 14, 1, "           NaN"},
      {inf, 14, 1, "      Infinity"},
      {-inf, 14, 1, "     -Infinity"},
      {nan, 6, 3, "   NaN"},
      {inf, 6, 3, "******"},
      {-inf, 8, 1, "********"},
      {inf, 8, 1, "Infinity"},
  };
  check_fixed(cases);
}

struct exponent_case {
  long double value;
  const char* text;
};

template <std::size_t N>
void check_e18_8(const exponent_case (&cases)[N]) {
  for (const auto& c : cases) {
    EXPECT_EQ(format_exponent(c.value, 18, 8), c.text)
        << "E18.8 of " << static_cast<double>(c.value);
  }
}

// The mantissa lies in [0.1, 1), so the exponent is one higher than in the usual scientific
// notation: 255 is 0.255 times 10^3. Zero gets the exponent +00 and keeps its sign.
TEST(ExponentField, IntensityColumnE18_8) {
  const exponent_case cases[] = {
      {255.0L, "    0.25500000E+03"},
      {-255.0L, "   -0.25500000E+03"},
      {1.0L, "    0.10000000E+01"},
      {0.1, "    0.10000000E+00"},
      {0.000123456789L, "    0.12345679E-03"},
      {0x1p-20L, "    0.95367432E-06"},
      {0.0L, "    0.00000000E+00"},
      {-0.0L, "   -0.00000000E+00"},
  };
  check_e18_8(cases);
}

// Ties go to the even digit here, unlike the half-up cut of the fixed fields. A carry through all
// eight digits renormalises: 0.999999995E+09 becomes 0.10000000E+10.
TEST(ExponentField, RoundsToNearestWithTiesToEven) {
  const exponent_case cases[] = {
      {123456785.0L, "    0.12345678E+09"},   // tie, 8 is even
      {123456775.0L, "    0.12345678E+09"},   // tie, 7 rounds up
      {123456795.0L, "    0.12345680E+09"},   // tie, carries
      {123456785.0L + 0x1p-20L, "    0.12345679E+09"},
      {-123456785.0L, "   -0.12345678E+09"},
      {0x1.000001p0L, "    0.10000001E+01"},  // 1.000000059604644775390625
      {9.999999999e5, "    0.10000000E+07"},  // carries into the exponent
      {999999995.0L, "    0.10000000E+10"},
  };
  check_e18_8(cases);
}

// The exponent is judged after normalising and rounding. 1e99 is 0.1 times 10^100, so the E is
// dropped to make room for the third digit and the width stays the same. Beyond 999 in either
// direction the field fills with asterisks.
TEST(ExponentField, TwoAndThreeDigitExponents) {
  const exponent_case cases[] = {
      {1e98, "    0.10000000E+99"},
      {1e99, "    0.10000000+100"},
      {9.999999999e98, "    0.10000000+100"},
      {1e-100, "    0.10000000E-99"},
      {1e-101, "    0.10000000-100"},
      {1.2345678e-106, "    0.12345678-105"},
      {-1.2345678e-106, "   -0.12345678-105"},
      {1e998L, "    0.10000000+999"},
      {1e-1000L, "    0.10000000-999"},
      {1e999L, "******************"},
      {-1e999L, "******************"},
      {1e-1001L, "******************"},
      {9.9999999999e998L, "******************"},  // rounds to 0.1E+1000
  };
  check_e18_8(cases);
}

// The long double extremes are finite but need four exponent digits, hence asterisks, whereas true
// infinities are spelled out.
TEST(ExponentField, ExtremesAndNonFiniteValues) {
  const exponent_case cases[] = {
      {std::numeric_limits<double>::denorm_min(), "    0.49406565-323"},
      {-std::numeric_limits<double>::denorm_min(), "   -0.49406565-323"},
      {std::numeric_limits<double>::max(), "    0.17976931+309"},
      {std::numeric_limits<long double>::denorm_min(), "******************"},
      {std::numeric_limits<long double>::max(), "******************"},
      {nan, "               NaN"},
      {inf, "          Infinity"},
      {-inf, "         -Infinity"},
  };
  check_e18_8(cases);
}

// At width 9 the zero before the point gives way to the sign; at width 8 nothing is left to drop.
// 0.125, 0.375 and 0.25 are exact in binary, so these are real ties.
TEST(ExponentField, OtherWidthsAndDigits) {
  EXPECT_EQ(format_exponent(255.0L, 10, 3), " 0.255E+03");
  EXPECT_EQ(format_exponent(-255.0L, 10, 3), "-0.255E+03");
  EXPECT_EQ(format_exponent(-255.0L, 9, 3), "-.255E+03");
  EXPECT_EQ(format_exponent(-255.0L, 8, 3), "********");
  EXPECT_EQ(format_exponent(0.125L, 9, 2), " 0.12E+00");  // ties to even
  EXPECT_EQ(format_exponent(0.375L, 9, 2), " 0.38E+00");
  EXPECT_EQ(format_exponent(0.25L, 7, 1), "0.2E+00");
}

// The sign takes a column, so six columns hold 123456 but not -100000.
TEST(IntegerOutput, RightJustifiedOrAsterisks) {
  EXPECT_EQ(format_integer(39, 6), "    39");
  EXPECT_EQ(format_integer(0, 10), "         0");
  EXPECT_EQ(format_integer(-5, 6), "    -5");
  EXPECT_EQ(format_integer(123456, 6), "123456");
  EXPECT_EQ(format_integer(-99999, 6), "-99999");
  EXPECT_EQ(format_integer(1234567, 6), "******");
  EXPECT_EQ(format_integer(-100000, 6), "******");
}

// The five trailing blanks of fixed notation stand where the exponent form puts its E, sign and
// three digits, so both forms take 25 columns. The number of decimals shrinks as the integer part
// grows: 123.456 gets 14, 1e16 none. Here the exponent form has one nonzero digit before the
// point, unlike E18.8.
TEST(EchoLine, GeneralEditing25_17) {
  struct general_case {
    double value;
    const char* text;
  };
  const general_case cases[] = {
      // Fixed notation, 17 significant digits in 20 columns, 5 blanks.
      {1.0, "  1.0000000000000000     "},
      {-1.0, " -1.0000000000000000     "},
      {0.1, " 0.10000000000000001     "},
      {-0.1, "-0.10000000000000001     "},
      {180.0 / 1800.0, " 0.10000000000000001     "},
      {123.456, "  123.45600000000000     "},
      {1e16, "  10000000000000000.     "},
      {99999999999999984.0, "  99999999999999984.     "},
      {0.0, "  0.0000000000000000     "},
      {-0.0, " -0.0000000000000000     "},
      // Exponent form outside [0.1, 1e17).
      {0x1p-60, "  8.6736173798840355E-019"},
      {-0x1p-60, " -8.6736173798840355E-019"},
      {1e17, "  1.0000000000000000E+017"},
      {0.09999999999999999167, "  9.9999999999999992E-002"},
      {1e-5, "  1.0000000000000001E-005"},
      {-1.5e300, " -1.5000000000000001E+300"},
      {std::numeric_limits<double>::max(), "  1.7976931348623157E+308"},
      {std::numeric_limits<double>::denorm_min(),
       "  4.9406564584124654E-324"},
      // Non-finite values.
      {std::numeric_limits<double>::quiet_NaN(),
       "                      NaN"},
      {dbl_inf, "                 Infinity"},
      {-dbl_inf, "                -Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_general_17(c.value), c.text) << "G of " << c.value;
  }
}

// The width fits the longest case: sign, 22 characters of mantissa and an exponent such as E-4951.
// Shorter exponents are padded on the left. The 21 significant digits are enough to tell apart any
// two values with a 64-bit significand. Non-finite values are INF and NAN in capitals here, not
// the Infinity and NaN of the other fields.
TEST(PairRecord, FreeFormatOfExtendedIsAlways29Characters) {
  struct free_case {
    long double value;
    const char* text;
  };
  const free_case cases[] = {
      {1.0L, "   1.00000000000000000000E+00"},
      {-0.1L, "  -1.00000000000000000001E-01"},
      {std::numeric_limits<long double>::max(),
       " 1.18973149535723176502E+4932"},
      {-std::numeric_limits<long double>::max(),
       "-1.18973149535723176502E+4932"},
      {-std::numeric_limits<long double>::denorm_min(),
       "-3.64519953188247460253E-4951"},
      {inf, "                          INF"},
      {-inf, "                         -INF"},
      {nan, "                          NAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_free_extended(c.value), c.text);
  }
}

}  // namespace
}  // namespace orbisca
