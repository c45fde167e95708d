// Decimal text of a quad, and the quad of a decimal text.
#include <cmath>
#include <string>
#include <string_view>

#include "fixed_fields.hpp"
#include "quadruple_precision.hpp"

namespace quadruple_precision {

namespace {

using detail::assign_field;
using detail::read_f_field;
using detail::read_i_field;
using detail::length_without_trailing_blanks;
using detail::trimmed;
using detail::write_f0_field;
using detail::write_i_field;

// The step between the digit groups of the output, and of the decimal
// scaling of the input (exact in binary64).
constexpr double scale_step = 1e15;

// 10^n for 0 <= n <= 22, exact, by repeated squaring.
double exact_power_of_ten(int n) {
  double power = 1.0;
  double square = 10.0;
  for (; n > 0; n >>= 1) {
    if (n & 1) power *= square;
    square *= square;
  }
  return power;
}

// ---- quad_string ------------------------------------------------------------

// 10^n as e^(n ln 10), formed in quad arithmetic: accurate to the quad
// exponential, not exact.
quad power_of_ten(quad ln10, int n) { return longexp(mult_quad_real(ln10, static_cast<float>(n))); }

// val * 10^shift.  Within 10^+-280 one product with e^(shift ln 10).  Beyond,
// 10^shift would be too large for the split of exactmul2 or would take its
// low part out of the normal range, a value above 10^294 cannot be split
// itself, and the split of a subnormal one is inexact: the power is applied as
// two halves, and meanwhile a large value is scaled down by 2^64, a small one
// up by 2^128 (both exactly).
quad decimal_scaled(quad val, int shift) {
  const quad ln10 = longlog(quad(10.0, 0.0));
  if (shift >= -280 && shift <= 280) return longmul(val, power_of_ten(ln10, shift));
  const int half = shift / 2;
  const int binary = shift < 0 ? 64 : -128;
  const quad first = longmul(qscale(val, -binary), power_of_ten(ln10, half));
  return qscale(longmul(first, power_of_ten(ln10, shift - half)), binary);
}

// The digits of a scaled value val in [1e14, 1e15): the F16.0 field of its
// integer part and that of the next 15 digits.
struct digit_fields {
  std::string str1;  // the integer part, with its point
  std::string str2;  // the next 15 digits, with a point
  double tmp = 0.0;  // the integer part
  int dec_expnt = 0;
};

digit_fields split_digits(quad val, int dec_expnt) {
  digit_fields d;
  d.dec_expnt = dec_expnt;
  // The integer part: val.hi rounded to an integer.
  d.str1 = write_f0_field(val.hi, 16);
  if (d.str1[0] != '*') {
    read_f_field(d.str1, d.tmp);
  } else if (quad_lt(val, quad(scale_step, 0.0))) {
    // val.hi rounds up to 10^15, which needs 16 digits: the integer part is
    // taken as 10^15 - 1 and the fraction in [0.5, 1) carries below if it
    // rounds up.
    d.tmp = scale_step - 1.0;
    d.str1 = write_f0_field(d.tmp, 16);
  } else {
    // val is 10^15 or more (the decimal logarithm was a decade short): one
    // digit more to the exponent.
    ++d.dec_expnt;
    val = div_quad_dp(val, 10.0);
    d.str1 = write_f0_field(val.hi, 16);
    read_f_field(d.str1, d.tmp);
  }
  // The fraction, in [-0.5, 0.5); a rounded-up integer part is lowered by one.
  val = quad_sub_dp(val, d.tmp);
  if (val.hi < -5e-17) {
    d.tmp = d.tmp - 1.0;
    d.str1 = write_f0_field(d.tmp, 16);
    val = quad_add_dp(val, 1.0);
  }
  // The next 15 digits, rounded.  A fraction left negative (not below
  // -5e-17) is less than half a unit of these digits: they are zeros, not
  // a negative zero.
  val = mult_quad_dp(val, scale_step);
  d.str2 = write_f0_field(std::signbit(val.hi) ? 0.0 : val.hi, 16);
  if (d.str2[1] == '*') {
    // They rounded up to 10^15: carry into the integer part, which may reach
    // 16 digits.
    d.tmp = d.tmp + 1.0;
    d.str1 = write_f0_field(d.tmp, 17);
    if (d.str1[0] == ' ') {
      d.str1.erase(0, 1);
    } else {
      ++d.dec_expnt;
    }
    d.str2 = "000000000000000.";
  }
  return d;
}

// The 30 (or 31) digits of the two fields, without points or blanks.
std::string digit_string(digit_fields d) {
  for (std::size_t i = 0; i < 15 && d.str2[i] == ' '; ++i) d.str2[i] = '0';
  const std::size_t point = d.str1.find('.');
  if (point != std::string::npos) d.str1[point] = ' ';
  d.str2[15] = ' ';
  return std::string(trimmed(d.str1)) + std::string(trimmed(d.str2));
}

// ---- string_quad -------------------------------------------------------------

// Position of the first exponent letter in s from `from` on, npos if none.
std::size_t exponent_letter(std::string_view s, std::size_t from) { return s.find_first_of("DdEe", from); }

// v * f by mult_quad_dp.  For |v.hi| >= 2^960 the split of v.hi in exactmul2
// could overflow: the product is formed 2^64 times smaller and scaled back,
// which gives the same bits wherever the direct product is valid.
quad wide_mult(quad v, double f) {
  if (std::fabs(v.hi) < 0x1p960) return mult_quad_dp(v, f);
  return qscale(mult_quad_dp(qscale(v, -64), f), 64);
}

}  // namespace

void quad_string(quad value, std::span<char> string, int& ier) {
  if (string.size() < quad_string_min_length) {
    assign_field(string, "***");
    ier = 1;
    return;
  }
  ier = 0;
  if (value.hi == 0.0) {
    assign_field(string, " 0.00");
    return;
  }
  if (!std::isfinite(value.hi) || !std::isfinite(value.lo)) {
    // A NaN component, or infinite components of opposite signs, make NaN;
    // otherwise the sign of the infinite one decides.
    const double s = ext(value.hi) + value.lo;
    assign_field(string, std::isnan(s) ? "NaN" : s > 0.0 ? "Infinity" : "-Infinity");
    return;
  }

  const bool negative = value.hi < 0.0;
  quad val = negative ? negate_quad(value) : value;

  // val * 10^(14 - dec_expnt) lies in [1e14, 1e15) when dec_expnt is the
  // decimal exponent of val.
  const int dec_expnt = static_cast<int>(std::floor(std::log10(val.hi)));
  if (dec_expnt != 14) val = decimal_scaled(val, 14 - dec_expnt);
  digit_fields digits = split_digits(val, dec_expnt);
  if (digits.tmp < 1e14) {
    // Only 14 integer digits, and no carry restored the fifteenth: val is
    // below 10^14, the decimal logarithm of a value just below a power of
    // ten having rounded up to it.  One decade down.
    digits = split_digits(mult_quad_dp(val, 10.0), dec_expnt - 1);
  }

  std::string text = negative ? "-." : ".";
  text += digit_string(digits);
  text += 'E';
  text += trimmed(write_i_field(digits.dec_expnt + 1, 4, 2));
  assign_field(string, text);
}

void string_quad(std::string_view string, quad& value, int& ier) {
  constexpr std::size_t kept = 50;

  // The text left-adjusted and trimmed, and its first 50 characters as a
  // blank-padded working copy.
  const std::string_view text = trimmed(string);
  std::size_t length = text.size();
  std::string str(kept, ' ');
  text.copy(str.data(), kept);

  if (length > kept) {
    // The exponent part (an exponent letter among the last five characters
    // and what follows it) replaces the end of the kept characters.
    const std::size_t letter = exponent_letter(text, length - 5);
    if (letter != std::string_view::npos) {
      const std::string_view exponent_part = text.substr(letter);
      exponent_part.copy(str.data() + kept - exponent_part.size(), exponent_part.size());
    }
    if (str.find('.') == std::string::npos) {
      ier = 1;
      value = quad(0.0, 0.0);
      return;
    }
  }
  ier = 0;
  double sgn = 1.0;

  if (str[0] == '-' || str[0] == '+') {
    if (str[0] == '-') sgn = -1.0;
    str.erase(0, 1);
    str += ' ';
  }

  // The exponent: a letter among the last five characters, and the rest.
  // Lengths are positions of the last non-blank: blanks left after the sign
  // stay in place and are read like blanks inside a digit group.
  length = length_without_trailing_blanks(str);
  std::string expnt(5, ' ');
  if (length > 4) {
    const std::size_t letter = exponent_letter(str, length - 5);
    if (letter != std::string::npos) {
      expnt = str.substr(letter, 5);
      expnt.resize(5, ' ');
      str.replace(letter, length - letter, length - letter, ' ');
    }
  }

  // The decimal point, removed.
  std::size_t decpt = str.find('.');
  if (decpt != std::string::npos) {
    str.erase(decpt, 1);
    str += ' ';
    decpt += 1;  // counted from 1
  } else {
    decpt = 0;
  }

  // The digits in groups of 9 characters, each exact in binary64; value =
  // value * 10^(group length) + group.
  length = length_without_trailing_blanks(str);
  value = quad(0.0, 0.0);
  std::size_t i1 = 1;
  do {
    const std::size_t i2 = std::min(i1 + 8, length);
    const std::string_view group = i2 >= i1 ? std::string_view(str).substr(i1 - 1, i2 - i1 + 1) : std::string_view();
    double temp = 0.0;
    if (!read_f_field(group, temp)) {
      ier = 2;
      return;
    }
    if (i1 > 1) {
      value = mult_quad_dp(value, exact_power_of_ten(static_cast<int>(i2 - i1 + 1)));
      value = quad_add_dp(value, temp);
    } else {
      value = quad(temp, 0.0);
    }
    i1 = i2 + 1;
  } while (i1 <= length);

  if (sgn < 0.0) value = negate_quad(value);

  // The power of ten: the exponent, less the number of digits after the point.
  long power10 = 0;
  if (expnt != "     ") {
    const std::size_t i = length_without_trailing_blanks(expnt);
    int exponent = 0;
    if (!read_i_field(std::string_view(expnt).substr(1, i - 1), exponent)) {
      // Nothing, or not an integer, after the letter: the text is not a
      // number.  value keeps the digits, signed and not scaled.
      ier = 2;
      return;
    }
    power10 = exponent;
  }
  if (decpt > 0) power10 += static_cast<long>(decpt) - 1 - static_cast<long>(length);

  if (power10 < 0) {
    for (long k = 0; k < -power10 / 15; ++k) value = div_quad_dp(value, scale_step);
    const int r = static_cast<int>(-power10 % 15);
    if (r != 0) value = div_quad_dp(value, exact_power_of_ten(r));
  } else if (power10 > 0) {
    for (long k = 0; k < power10 / 15; ++k) value = wide_mult(value, scale_step);
    const int r = static_cast<int>(power10 % 15);
    if (r != 0) value = wide_mult(value, exact_power_of_ten(r));
  }
}

}  // namespace quadruple_precision
