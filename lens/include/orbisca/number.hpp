// A real number of the input: a decimal number as it was typed, which each
// working real reads to its own precision, or a binary64 value, taken
// exactly as the binary number it is.
#pragma once

#include <string>
#include <string_view>

namespace orbisca {

class number {
 public:
  // Exactly v.  NOLINTNEXTLINE: every binary64 value is a number.
  number(double v = 0) : value_(v) {}
  // The decimal number of `text` ([+-]digits[.digits][e[+-]digits], or with
  // the digits after the point only); throws invalid_input for any other text
  // and for a value beyond the binary64 range.
  static number decimal(std::string_view text);

  // The binary64 value: the nearest to the decimal number, or the value given.
  double binary64() const { return value_; }
  // The decimal text, or "" for a binary64 value.
  const std::string& text() const { return text_; }
  // The limits, the messages and the dialogue's model read the binary64 value.
  // NOLINTNEXTLINE
  operator double() const { return value_; }

 private:
  double value_;
  std::string text_;
};

}  // namespace orbisca
