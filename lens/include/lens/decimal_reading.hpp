// A decimal number of the input read into a working real.
//
// The significant digits, at most `kept_digits` of them, are gathered in
// chunks of up to 15 (each an exact binary64 integer) as the integer
// D = D·10^k + chunk, exact while D stays below the significand's range and
// rounded once per chunk beyond it; the digits past `kept_digits` move the
// value by less than 10^-33 of itself, below half a unit of the last place of
// a double-double.  D is then scaled by 10^e: by an exact binary64 power of
// ten for |e| <= 22, else by one formed in the working real from such powers.
// Each product and quotient of the working real is correctly rounded or
// within a few units of its last place (double-double), so the value is
// within about 4 units of the last place of the decimal number: well below
// the size of any printed digit, and far closer than the binary64 neighbour,
// which is off by up to 10^-16.  The extended format reads through strtold,
// which rounds correctly.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "lens/shared_errors.hpp"
#include "orbisca/number.hpp"

namespace orbisca {

namespace detail {

inline constexpr int kept_digits = 36;

// 10^k in the working real, k >= 0.
template <class R>
R power_of_ten(int k) {
  constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  R p(1.0);
  for (; k > 22; k -= 22) p = p * R(exact[22]);
  return p * R(exact[k]);
}

}  // namespace detail

// Zero and numbers below 10^-290 in magnitude (where the double-double's
// second part would leave the binary64 range) read as their binary64 value.
template <class R>
R read_decimal(const number& v) {
  if (v.text().empty() || !(std::fabs(v.binary64()) >= 1e-290)) return R(v.binary64());
  if constexpr (std::is_same_v<R, long double>) {
    const to_nearest_scope nearest;  // the value's one rounding as the run to nearest has it
    return std::strtold(v.text().c_str(), nullptr);
  } else {
    const std::string& t = v.text();
    std::size_t i = 0;
    const bool negative = t[0] == '-';
    if (t[0] == '+' || t[0] == '-') ++i;
    R D(0.0);
    double chunk = 0;
    int in_chunk = 0, kept = 0, exponent = 0;
    bool point = false, leading = true;
    const auto flush = [&] {
      if (in_chunk > 0) D = (D * detail::power_of_ten<R>(in_chunk)) + R(chunk);
      chunk = 0;
      in_chunk = 0;
    };
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
      if (t[i] == '.') {
        point = true;
        continue;
      }
      const int digit = t[i] - '0';
      if (leading && digit == 0) {
        if (point) --exponent;
        continue;
      }
      leading = false;
      if (kept == detail::kept_digits) {
        if (!point) ++exponent;
        continue;
      }
      chunk = chunk * 10 + digit;
      ++kept;
      if (point) --exponent;
      if (++in_chunk == 15) flush();
    }
    flush();
    if (i < t.size()) exponent += std::atoi(t.c_str() + i + 1);
    const R value = exponent >= 0 ? D * detail::power_of_ten<R>(exponent) : D / detail::power_of_ten<R>(-exponent);
    return negative ? -value : value;
  }
}

// The number in the working real.  Its reading error is the same in every
// part of the sphere the number describes (all indices of a lens move with
// its f): in the further runs of an error estimate it is moved as one, by
// the reading's bound (lens/shared_errors.hpp).
template <class R>
R decimal_value(const number& v) {
  const R value = read_decimal<R>(v);
  if (v.text().empty() || !(std::fabs(v.binary64()) >= 1e-290)) return value;
  return moved_by_its_error(value, working_real<R>::reading_error_units);
}

}  // namespace orbisca
