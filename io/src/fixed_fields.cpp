// Fixed-width text fields of the console dialogue and of the table file.
//
// Every conversion between binary and decimal goes through the C library
// (strtod, strtold, snprintf), which rounds correctly for binary64 and the
// 80-bit format; this file only cuts fields, moves decimal points and applies
// the rounding rules of the output edits to the digit strings it gets back.
//
// Reading, decisions for the cases the edit descriptors leave open:
//   - a blank is the space character; no other character is skipped;
//   - a real field whose mantissa holds no digit (".", "+", "-", "E5") is a
//     bad value, and so is an exponent letter or sign without digits after
//     it ("1.5E", "1.5E+", "1.5+");
//   - the exponent is clamped while its digits are read, so no field can
//     overflow an integer; a clamped exponent still gives infinity or zero,
//     exactly as strtod does for a value beyond the range of the target;
//   - a sign alone in the integer field is a bad value.
// Writing, decisions:
//   - the zero before the point of Fw.d and Ew.d is optional, as in any
//     Fortran processor: it is written whenever the field has room for it
//     and left out only when the number would otherwise not fit;
//   - NaN and the infinities take no other form: "NaN", "Infinity",
//     "-Infinity", asterisks when the field is too narrow;
//   - a negative zero keeps its minus sign in every output field ("-0.0",
//     "-0.00000000E+00", "-0.0000000000000000" in the echo line);
//   - Ew.d with fewer than one digit cannot be written and gives asterisks.
#include "io/fixed_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orbisca {
namespace {

constexpr std::size_t real_field_columns = 14;    // (f14.6)
constexpr int real_field_implied_decimals = 6;    // (f14.6)
constexpr std::size_t integer_field_columns = 8;  // (I8)

// Exponent digits beyond this are not accumulated: 10^(+-10^9) lies far
// outside every floating-point range, and a 14-column field holds at most
// 14 mantissa digits.
constexpr long long exponent_clamp = 1'000'000'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

// The characters of a field that carry its value: the first `columns`
// characters of the line, blanks removed, up to the first comma.
std::string field_characters(std::string_view line, std::size_t columns) {
  std::string chars;
  for (char c : line.substr(0, columns)) {
    if (c == ',') break;
    if (c != ' ') chars.push_back(c);
  }
  return chars;
}

// The value of a real field as a normalised decimal text "[-]digits e exp"
// with an integer mantissa, ready for strtod/strtold (and independent of
// the locale's decimal point).
std::string real_field_text(std::string_view line) {
  const std::string s = field_characters(line, real_field_columns);
  if (s.empty()) return "0";
  const auto bad = [] {
    return field_error("Bad value during floating point read");
  };

  std::size_t i = 0;
  bool negative = false;
  if (is_sign(s[i])) {
    negative = s[i] == '-';
    ++i;
  }

  std::string digits;
  bool point = false;
  long long fraction_digits = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      digits.push_back(c);
      if (point) ++fraction_digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) throw bad();

  long long exponent = 0;
  if (i < s.size()) {
    const char c = s[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
    } else if (!is_sign(c)) {
      throw bad();
    }
    bool exponent_negative = false;
    if (i < s.size() && is_sign(s[i])) {
      exponent_negative = s[i] == '-';
      ++i;
    }
    if (i == s.size()) throw bad();
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) throw bad();
      if (exponent < exponent_clamp) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  // Without a point the digit string is read as having six decimals.
  exponent -= point ? fraction_digits : real_field_implied_decimals;

  std::string text = negative ? "-" : "";
  text += digits;
  text += 'e';
  text += std::to_string(exponent);
  return text;
}

std::string asterisks(int width) {
  return std::string(static_cast<std::size_t>(width > 0 ? width : 0), '*');
}

std::string right_justify(const std::string& text, int width) {
  if (width <= 0) return {};
  const auto w = static_cast<std::size_t>(width);
  if (text.size() > w) return asterisks(width);
  return std::string(w - text.size(), ' ') + text;
}

// A number "[-]0.ddd..." or "[-]ddd.ddd" right-justified; the zero before the
// point is dropped only when the field is one character too narrow for it.
std::string fit_number(bool negative, std::string body, int width) {
  if (width <= 0) return {};
  const auto w = static_cast<std::size_t>(width);
  if (body.size() + (negative ? 1 : 0) > w && body.size() >= 2 &&
      body[0] == '0' && body[1] == '.') {
    body.erase(0, 1);
  }
  return right_justify((negative ? "-" : "") + body, width);
}

std::string non_finite(long double value, int width) {
  if (std::isnan(value)) return right_justify("NaN", width);
  return right_justify(value < 0 ? "-Infinity" : "Infinity", width);
}

// snprintf of one long double with a "%.*Le" conversion: the significant
// digits (point removed) and the decimal exponent of the first of them.
struct decimal_digits {
  std::string digits;
  int exponent = 0;
};

decimal_digits scientific(long double magnitude, int precision) {
  const int length =
      std::snprintf(nullptr, 0, "%.*Le", precision, magnitude);
  std::string text(static_cast<std::size_t>(length), '\0');
  // The terminating null goes into the string's own terminator.
  std::snprintf(text.data(), text.size() + 1, "%.*Le", precision, magnitude);

  decimal_digits result;
  const std::size_t e = text.find('e');
  for (std::size_t i = 0; i < e; ++i) {
    if (is_digit(text[i])) result.digits.push_back(text[i]);
  }
  result.exponent = std::atoi(text.c_str() + e + 1);
  return result;
}

// Adds one unit in the last place of a decimal digit string.
void increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

std::string exponent_digits(int magnitude, int count) {
  std::string text = std::to_string(magnitude);
  if (text.size() < static_cast<std::size_t>(count)) {
    text.insert(0, static_cast<std::size_t>(count) - text.size(), '0');
  }
  return text;
}

}  // namespace

// ---- input ---------------------------------------------------------------

bool real_field_without_point(std::string_view line) {
  const std::string s = field_characters(line, real_field_columns);
  return !s.empty() && s.find('.') == std::string::npos;
}

double read_real_field(std::string_view line) {
  return std::strtod(real_field_text(line).c_str(), nullptr);
}

long double extended_of_decimal(const std::string& text) { return std::strtold(text.c_str(), nullptr); }

long double read_real_field_extended(std::string_view line) { return extended_of_decimal(real_field_text(line)); }

std::int32_t read_integer_field(std::string_view line) {
  const std::string s = field_characters(line, integer_field_columns);
  if (s.empty()) return 0;

  std::size_t i = 0;
  bool negative = false;
  if (is_sign(s[i])) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size()) throw field_error("Bad value during integer read");

  // All characters are checked before the magnitude, so a bad character
  // is reported as such even in a field that would also overflow.
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  long long magnitude = 0;
  bool overflow = false;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) throw field_error("Bad value during integer read");
    if (!overflow) {
      magnitude = magnitude * 10 + (s[i] - '0');
      overflow = magnitude > limit;
    }
  }
  if (overflow) throw field_error("Value overflowed during integer read");
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// ---- output --------------------------------------------------------------

std::string format_fixed(long double value, int width, int decimals) {
  if (!std::isfinite(value)) return non_finite(value, width);
  if (decimals < 0) decimals = 0;
  const bool negative = std::signbit(value);

  // 23 significant digits, d1 d2 ... d23 x 10^(exponent - 22).
  constexpr int significant = 23;
  const decimal_digits rounded = scientific(std::fabs(value), significant - 1);
  // Integer digits alone (plus the point) would overflow the field.
  if (rounded.exponent + 1 >= width) return asterisks(width);

  // The magnitude times 10^decimals, cut to an integer: the first `kept`
  // digits of the 23, with zeros when the field shows more than 23 digits.
  const long long kept = static_cast<long long>(rounded.exponent) + 1 + decimals;
  std::string scaled;
  if (kept > 0) {
    scaled = rounded.digits.substr(
        0, static_cast<std::size_t>(std::min<long long>(kept, significant)));
    if (kept > significant) {
      scaled.append(static_cast<std::size_t>(kept - significant), '0');
    }
  }
  // Half up: the first digit cut off decides.
  if (kept >= 0 && kept < significant &&
      rounded.digits[static_cast<std::size_t>(kept)] >= '5') {
    increment(scaled);
  }

  const std::size_t first = scaled.find_first_not_of('0');
  scaled.erase(0, first == std::string::npos ? scaled.size() : first);
  const auto d = static_cast<std::size_t>(decimals);
  if (scaled.size() <= d) scaled.insert(0, d + 1 - scaled.size(), '0');

  std::string body = scaled.substr(0, scaled.size() - d);
  body += '.';
  body += scaled.substr(scaled.size() - d);
  return fit_number(negative, body, width);
}

std::string format_exponent(long double value, int width, int digits) {
  if (!std::isfinite(value)) return non_finite(value, width);
  if (digits < 1) return asterisks(width);
  const bool negative = std::signbit(value);

  // d1.d2...dd x 10^x, correctly rounded, is 0.d1d2...dd x 10^(x+1).
  const decimal_digits rounded = scientific(std::fabs(value), digits - 1);
  const int exponent = value == 0 ? 0 : rounded.exponent + 1;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  const char sign = exponent < 0 ? '-' : '+';

  std::string body = "0." + rounded.digits;
  if (magnitude <= 99) {
    body += 'E';
    body += sign;
    body += exponent_digits(magnitude, 2);
  } else if (magnitude <= 999) {
    body += sign;
    body += exponent_digits(magnitude, 3);
  } else {
    return asterisks(width);
  }
  return fit_number(negative, body, width);
}

std::string format_integer(long long value, int width) {
  return right_justify(std::to_string(value), width);
}

std::string format_general_17(double value) {
  constexpr int width = 25;
  constexpr int fixed_width = 20;     // the F part of G25.17E3
  constexpr int exponent_blanks = 5;  // in place of "E+eee"
  if (!std::isfinite(value)) return non_finite(value, width);
  const std::string sign = std::signbit(value) ? "-" : "";

  // d1.d2...d17 x 10^x; the form follows from this rounded value.
  const decimal_digits rounded = scientific(std::fabs(value), 16);
  const std::string& d = rounded.digits;
  const int x = rounded.exponent;

  if (value == 0 || (x >= -1 && x <= 16)) {
    std::string fixed;
    if (value == 0) {
      fixed = "0." + d.substr(1);
    } else if (x == -1) {
      fixed = "0." + d;
    } else {
      const auto integer_digits = static_cast<std::size_t>(x + 1);
      fixed = d.substr(0, integer_digits) + "." + d.substr(integer_digits);
    }
    return right_justify(sign + fixed, fixed_width) +
           std::string(exponent_blanks, ' ');
  }

  const int magnitude = x < 0 ? -x : x;
  std::string text = sign + d.substr(0, 1) + "." + d.substr(1) + "E";
  text += x < 0 ? '-' : '+';
  text += exponent_digits(magnitude, 3);
  return right_justify(text, width);
}

std::string format_free_extended(long double value) {
  // 21 significant digits tell every 64-bit significand apart; with a sign
  // and a four-digit exponent this is exactly 29 characters.
  char text[64];
  std::snprintf(text, sizeof text, "%29.20LE", value);
  return text;
}

}  // namespace orbisca
