// The fixed-width text fields of the module's formatted conversions: Fw.0 and
// Iw.m output, F and I input, and the assignment of a text to a fixed-length,
// blank-padded character field.  Numbers are converted by the C library
// (snprintf and strtod, both correctly rounded); these helpers only lay out
// and check the characters.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace quadruple_precision::detail {

// Fw.0 output: v rounded to an integer (to nearest, an exact half to even),
// followed by a point, right-justified in w characters; w asterisks when
// that does not fit.
inline std::string write_f0_field(double v, std::size_t w) {
  char digits[400];  // the 309 digits of the largest binary64, sign and point
  const int n = std::snprintf(digits, sizeof digits, "%.0f.", v);
  if (n < 0 || static_cast<std::size_t>(n) > w) return std::string(w, '*');
  return std::string(w - static_cast<std::size_t>(n), ' ') + digits;
}

// Iw.m output: n with at least m digits and a minus sign when negative,
// right-justified in w characters; w asterisks when that does not fit.
inline std::string write_i_field(long long n, std::size_t w, int m) {
  char digits[32];
  const int len = std::snprintf(digits, sizeof digits, "%.*lld", m, n);
  if (len < 0 || static_cast<std::size_t>(len) > w) return std::string(w, '*');
  return std::string(w - static_cast<std::size_t>(len), ' ') + digits;
}

namespace fields {
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field without its blanks, which input ignores wherever they are.
inline std::string without_blanks(std::string_view field) {
  std::string s;
  for (const char c : field) {
    if (c != ' ') s += c;
  }
  return s;
}

// Advances i over a run of digits of s and returns how many there were.
inline std::size_t skip_digits(const std::string& s, std::size_t& i) {
  const std::size_t start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  return i - start;
}
}  // namespace fields

// F input (F16.0, F9.0): an optional sign, digits with at most one point and
// at least one digit, and an optional exponent (one of DdEe, an optional
// sign, digits); blanks are ignored.  Anything else, a field without a digit
// (an empty or all-blank one included) and a value beyond the binary64 range
// are conversion failures: false, v unchanged.
inline bool read_f_field(std::string_view field, double& v) {
  std::string s = fields::without_blanks(field);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = fields::skip_digits(s, i);
  if (i < s.size() && s[i] == '.') {
    ++i;
    digits += fields::skip_digits(s, i);
  }
  if (digits == 0) return false;
  if (i < s.size()) {
    if (s[i] != 'D' && s[i] != 'd' && s[i] != 'E' && s[i] != 'e') return false;
    s[i++] = 'e';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (fields::skip_digits(s, i) == 0 || i != s.size()) return false;
  }
  const double converted = std::strtod(s.c_str(), nullptr);
  if (!std::isfinite(converted)) return false;
  v = converted;
  return true;
}

// I input: an optional sign and at least one digit; blanks are ignored.
// Anything else, an empty or all-blank field and a value beyond 32 bits are
// conversion failures: false, n unchanged.
inline bool read_i_field(std::string_view field, int& n) {
  const std::string s = fields::without_blanks(field);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (fields::skip_digits(s, i) == 0 || i != s.size()) return false;
  const long long converted = std::strtoll(s.c_str(), nullptr, 10);
  if (converted < -2147483647LL - 1 || converted > 2147483647LL) return false;
  n = static_cast<int>(converted);
  return true;
}

// The text without its leading blanks (Fortran's adjustl followed by trim
// of the trailing ones).
inline std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Length of a text without its trailing blanks (leading blanks count).
inline std::size_t length_without_trailing_blanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? 0 : last + 1;
}

// Assignment of a text to a fixed-length character field: what fits is
// copied, the rest of the field is filled with blanks.
inline void assign_field(std::span<char> field, std::string_view text) {
  const std::size_t n = std::min(field.size(), text.size());
  std::copy_n(text.begin(), n, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

}  // namespace quadruple_precision::detail
