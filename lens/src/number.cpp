// Decimal numbers of the input.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "orbisca/scattering.hpp"

namespace orbisca {

namespace {

// [+-]digits[.digits][(e|E)[+-]digits] with at least one digit before or
// after the point.
bool is_decimal(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    return i - from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Digits on both sides of the point count together: "1." and ".5" give 1 and pass, "." gives 0
  // and is refused.
  std::size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Anything left over refuses the text, such as the blank in "1.5 ".
  return i == t.size();
}

}  // namespace

// The grammar is checked first because strtod alone would also take leading blanks, "inf", "nan"
// and hexadecimal, and would stop silently at trailing characters.
number number::decimal(std::string_view text) {
  const std::string t(text);
  if (!is_decimal(t)) throw invalid_input("not a decimal number: \"" + t.substr(0, 40) + "\"");
  errno = 0;
  const double v = std::strtod(t.c_str(), nullptr);
  // "1e999" becomes infinite and is refused here; a number too small, such as "1e-999", passes.
  if (!std::isfinite(v)) throw invalid_input("a number beyond the binary64 range: \"" + t.substr(0, 40) + "\"");
  number n(v);
  n.text_ = t;
  return n;
}

}  // namespace orbisca
