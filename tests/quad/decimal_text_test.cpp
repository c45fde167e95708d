// Decimal text of a quad (quad_string) and the quad of a decimal text
// (string_quad).
#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "quad_test_support.hpp"

namespace {

using namespace quadruple_precision;
using namespace quad_test;

struct written {
  std::string field;
  int ier;
};

// quad_string into a field of `length` characters, preset to '#' so that the
// blank padding shows.
written write(quad value, std::size_t length = 40) {
  written w{std::string(length, '#'), -1};
  quad_string(opaque(value), w.field, w.ier);
  return w;
}

std::string padded(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}

struct read_result {
  quad value;
  int ier;
};

read_result read(const std::string& text) {
  read_result r{quad(-9.0, -9.0), -1};
  string_quad(text, r.value, r.ier);
  return r;
}

// The value of a decimal text, in binary128.
f128 decimal(std::string text) {
  for (char& c : text) {
    if (c == 'D' || c == 'd') c = 'e';
  }
  return strtoflt128(text.c_str(), nullptr);
}

testing::AssertionResult relative_error_below(quad computed, f128 exact, double tol) {
  const double err = to_double(fabsq((value(computed) - exact) / exact));
  if (err <= tol) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "relative error " << err;
}

// The layout of a written number: an optional minus, a point, 30 or 31
// digits of which the first is not 0, E and an exponent of at least two digits.
testing::AssertionResult has_number_layout(const std::string& field) {
  const std::string text = field.substr(0, field.find_last_not_of(' ') + 1);
  std::size_t i = text[0] == '-' ? 1 : 0;
  const std::size_t e = text.find('E');
  const std::size_t digits = e == std::string::npos ? 0 : e - i - 1;
  bool ok = text[i] == '.' && (digits == 30 || digits == 31) && text[i + 1] != '0';
  for (std::size_t k = i + 1; ok && k < e; ++k) ok = std::isdigit(static_cast<unsigned char>(text[k]));
  std::size_t x = e + 1;
  if (ok && x < text.size() && text[x] == '-') ++x;
  ok = ok && text.size() - x >= 2;
  for (std::size_t k = x; ok && k < text.size(); ++k) ok = std::isdigit(static_cast<unsigned char>(text[k]));
  if (ok) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "[" << field << "]";
}

// ---- quad_string ---------------------------------------------------------------

TEST(QuadString, Texts) {
  struct text_case {
    const char* name;
    quad value;
    const char* text;
  };
  const text_case cases[] = {
      {"pi", pi, ".314159265358979323846264338328E01"},
      {"-pi", negate_quad(pi), "-.314159265358979323846264338328E01"},
      {"1/3", longdiv(quad(1.0, 0.0), quad(3.0, 0.0)), ".333333333333333333333333333333E00"},
      // The digits of the binary64 nearest 1e-5, 1.00000000000000008180305391403131e-5.
      {"1e-5", quad(1e-5, 0.0), ".100000000000000008180305391403E-04"},
      {"-2.5", quad(-2.5, 0.0), "-.250000000000000000000000000000E01"},
      {"1 + 2^-60", quad(1.0, 0x1p-60), ".100000000000000000086736173799E01"},
      // The integer part rounded up and lowered again, the next digits rounded
      // up to 10^15 and carried back.
      {"carry", quad(123456789012345.0, -1e-16), ".123456789012345000000000000000E15"},
      {"carry at 10^14", quad(100000000000000.0, -1e-16), ".100000000000000000000000000000E15"},
      // A fraction left negative (not below -5e-17): the second group is zeros.
      {"negative fraction", quad(123456789012345.0, -1e-17), ".123456789012345000000000000000E15"},
      {"just below 10", quad(10.0, -1e-30), ".100000000000000000000000000000E02"},
      // The 15-digit integer part rounds up to 10^15 (9.99999999999999822364316059974954).
      {"rounds to 10^15", quad(9.999999999999998, 0.0), ".999999999999999822364316059975E01"},
      // log10 of the binary64 nearest 1e23 (99999999999999991611392) rounds up to 23.
      {"below a power of ten", quad(1e23, 0.0), ".999999999999999916113920000000E23"},
      {"zero", quad(0.0, 7.0), " 0.00"},
      {"negative zero", quad(-0.0, 0.0), " 0.00"},
      {"NaN", quad(std::numeric_limits<double>::quiet_NaN(), 0.0), "NaN"},
      {"NaN low part", quad(1.0, std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {"infinity", quad(std::numeric_limits<double>::infinity(), 0.0), "Infinity"},
      {"-infinity", quad(-std::numeric_limits<double>::infinity(), 1.0), "-Infinity"},
      {"infinite low part", quad(1.0, -std::numeric_limits<double>::infinity()), "-Infinity"},
      {"opposite infinities",
       quad(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()), "NaN"},
  };
  for (const auto& c : cases) {
    const written w = write(c.value);
    EXPECT_EQ(w.field, padded(c.text, 40)) << c.name;
    EXPECT_EQ(w.ier, 0) << c.name;
  }
}

TEST(QuadString, TheExponentField) {
  struct exponent_case {
    double value;
    const char* suffix;
  };
  const exponent_case cases[] = {
      {0.5, "E00"},       {0.05, "E-01"},       {5e-10, "E-09"},      {1234.5, "E04"},
      {5e99, "E100"},     {1e300, "E301"},      {-1e-300, "E-299"},   {DBL_MAX, "E309"},
      {DBL_MIN, "E-307"}, {DBL_TRUE_MIN, "E-323"},
  };
  for (const auto& c : cases) {
    const written w = write(quad(c.value, 0.0));
    const std::string text = w.field.substr(0, w.field.find_last_not_of(' ') + 1);
    EXPECT_TRUE(has_number_layout(w.field)) << c.value;
    EXPECT_EQ(text.substr(text.find('E')), c.suffix) << c.value;
  }
}

TEST(QuadString, ShortFields) {
  EXPECT_EQ(write(pi, 36).field, ".314159265358979323846264338328E01  ");
  EXPECT_EQ(write(pi, 36).ier, 0);
  // A minus sign, 30 digits and the exponent -299 make 37 characters: the
  // last one is cut off.
  const std::string whole = write(quad(-1e-300, 0.0), 40).field;
  EXPECT_EQ(whole.substr(36), "9   ");
  EXPECT_EQ(write(quad(-1e-300, 0.0), 36).field, whole.substr(0, 36));
  for (const std::size_t length : {35u, 3u, 2u, 0u}) {
    const written w = write(pi, length);
    EXPECT_EQ(w.field, std::string("***").substr(0, length) + std::string(length > 3 ? length - 3 : 0, ' '));
    EXPECT_EQ(w.ier, 1);
  }
  // The length is checked first, for any value.
  EXPECT_EQ(write(quad(0.0, 0.0), 35).ier, 1);
}

// The written digits are those of the value, to the accuracy of the power of
// ten e^(n ln 10), which declines as |n| grows.
TEST(QuadString, DigitsOverTheBinary64Range) {
  random_quads rnd(59);
  for (int k = 0; k < 4000; ++k) {
    const bool moderate = k % 2 == 0;
    const quad x = moderate ? rnd.operand(-330, 330) : rnd.operand(-1070, 1020);
    const written w = write(x);
    ASSERT_EQ(w.ier, 0);
    ASSERT_TRUE(has_number_layout(w.field)) << x.hi;
    ASSERT_TRUE(relative_error_below(x, decimal(w.field), moderate ? 1e-29 : 2e-29)) << w.field;
  }
}

// ---- string_quad ---------------------------------------------------------------

TEST(StringQuad, ExactValues) {
  struct exact_case {
    const char* text;
    double hi, lo;
  };
  const exact_case cases[] = {
      {"+2", 2.0, 0.0},
      {"-0.5e1", -5.0, 0.0},
      {"1.5E+005", 150000.0, 0.0},
      {"  -.75   ", -0.75, 0.0},
      {"1e5", 100000.0, 0.0},  // an exponent inside a digit group
      {"25D-1", 2.5, 0.0},
      {"123456789012", 123456789012.0, 0.0},
      {"1 2", 12.0, 0.0},  // blanks inside a digit group are ignored
  };
  for (const auto& c : cases) {
    const read_result r = read(c.text);
    EXPECT_EQ(r.ier, 0) << c.text;
    EXPECT_EQ(r.value.hi, c.hi) << c.text;
    EXPECT_EQ(r.value.lo, c.lo) << c.text;
  }
  // 314 divided by 100.
  const read_result r = read("3.14");
  EXPECT_EQ(r.ier, 0);
  EXPECT_TRUE(same_bits(r.value, div_quad_dp(quad(314.0, 0.0), 100.0)));
}

TEST(StringQuad, AccurateValues) {
  const char* const texts[] = {
      "3.14159265358979323846264338327950288",
      "-2.718281828459045235360287471352662",
      "2.5d-3",
      "0.000000000000000000000000123456789012345678901234",  // 50 characters, 24 significant digits
      "6.02214076e23",
      "1.7976931348623157e308",
      "4.9406564584124654e-290",
      ".179769313486231570814527423731704E309",
  };
  for (const char* text : texts) {
    const read_result r = read(text);
    EXPECT_EQ(r.ier, 0) << text;
    EXPECT_TRUE(relative_error_below(r.value, decimal(text), 1e-31)) << text;
  }
}

TEST(StringQuad, FiftyCharacters) {
  // 60 digits without a point.
  const std::string digits60 = "123456789012345678901234567890123456789012345678901234567890";
  read_result r = read(digits60);
  EXPECT_EQ(r.ier, 1);
  EXPECT_TRUE(has_bits(r.value, 0, 0));
  // An exponent among the last five characters does not make a point.
  r = read(digits60.substr(0, 56) + "E-5");
  EXPECT_EQ(r.ier, 1);
  // 60 characters with a point among the first 50 and E-5 at the end: the
  // first 47 characters are kept, and the exponent.
  const std::string long_text = "1." + digits60.substr(0, 55) + "E-5";
  ASSERT_EQ(long_text.size(), 60u);
  r = read(long_text);
  EXPECT_EQ(r.ier, 0);
  EXPECT_TRUE(relative_error_below(r.value, decimal(long_text.substr(0, 47) + "E-5"), 1e-31));
  // Leading blanks do not count.
  r = read(std::string(20, ' ') + "-1.5" + std::string(30, ' '));
  EXPECT_EQ(r.ier, 0);
  EXPECT_EQ(r.value.hi, -1.5);
}

TEST(StringQuad, ExponentLetterAmongTheLastFiveCharactersOnly) {
  // Five characters after the letter: no exponent part; the digit group
  // "15e+0005" reads as 1.5e6 and the point then counts eight digits.
  const read_result r = read("1.5e+0005");
  EXPECT_EQ(r.ier, 0);
  EXPECT_TRUE(relative_error_below(r.value, decimal("0.15"), 1e-31));
}

TEST(StringQuad, TextsThatAreNotNumbers) {
  struct failure_case {
    const char* text;
    double hi;  // what value holds afterwards (low part zero)
  };
  const failure_case cases[] = {
      {"12a", 0.0},                       // the first group fails: nothing accumulated
      {"1234567891x", 123456789.0},       // the second group fails: the first, unscaled
      {"-1234567891.2x", 123456789.0},    // unsigned
      {"", 0.0},                          // nothing to convert
      {"      ", 0.0},
      {"-", 0.0},
      {".", 0.0},
      {"1.5e", 0.0},                      // the group "15e" has no exponent digits
      {"1.5e1.5", 15.0},                  // the exponent is not an integer: the digits, signed, unscaled
      {"-12.5e", -125.0},                 // nothing after the letter
      {"2.5e+-1", 25.0},
  };
  for (const auto& c : cases) {
    const read_result r = read(c.text);
    EXPECT_EQ(r.ier, 2) << "[" << c.text << "]";
    EXPECT_EQ(r.value.hi, c.hi) << "[" << c.text << "]";
    EXPECT_EQ(r.value.lo, 0.0) << "[" << c.text << "]";
  }
}

TEST(DecimalText, RoundTrip) {
  random_quads rnd(61);
  for (int k = 0; k < 20000; ++k) {
    const bool moderate = k % 2 == 0;
    const quad x = moderate ? rnd.operand(-330, 330) : rnd.operand(-960, 1020);
    std::string field(38, ' ');
    int ier = -1;
    quad_string(x, field, ier);
    ASSERT_EQ(ier, 0);
    quad y;
    string_quad(field, y, ier);
    ASSERT_EQ(ier, 0) << field;
    ASSERT_TRUE(relative_error_below(y, value(x), moderate ? 1.5e-29 : 2.5e-29)) << field;
  }
}

}  // namespace
