// Binding of the lens computation to the x87 80-bit extended format.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lens/input_limits.hpp"
#include "lens/products.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

template <>
struct working_real<long double> {
  // Unit roundoff of the 64-bit significand.
  static constexpr double unit_roundoff = 0x1p-64;
  // The C library's 80-bit sin, cos and tan: the argument reduced by a π of
  // many words, each value formed to nearest whatever the rounding mode
  // (measured against MPFR on 0 ... 10^4: sin and cos within 0.53 units of
  // 1, tan within 0.85 units of 1 + tan²), so that both runs share it.
  static constexpr double function_argument_units = 0, function_value_units = 1;
  static double table_error_units(double) { return 0; }
  template <class Entry>
  static std::array<double, 2> table_errors(double, const Entry&, double) { return {0, 0}; }
  static constexpr double piby40_units = 0;
  static double table_entry_error(int) { return 0; }
  // strtold rounds correctly, within one unit; the further runs read to
  // nearest too and move the value by two.
  static constexpr double reading_error_units = 2;
  // Correctly rounded operations rounded upward or downward err about twice
  // as much as to nearest: three further runs, as for quad.  Their largest
  // difference, two and a half times over: on the accuracy grid the run to
  // nearest's error of a coefficient-borne part of S reached 2.1 times the
  // runs' largest difference (S1 of the lens a = 8, f = 0.5, 512 shells, at
  // 77.8°), and with half as much again 2 of 1.4 million values lay beyond
  // their printed digits, with twice as much 1 (tools/physical-check --grid).
  // The quad runs' differences, of double-word operations each of several
  // roundings, stay closer to their run to nearest's error.
  static constexpr int further_runs = 3;
  static constexpr double further_run_margin = 2.5;

  // The square of a typed binary64 value as one extended product.
  static long double square_of_typed(double v) { return static_cast<long double>(v) * v; }

  // (m·a)/mmax: the product of an integer below 2^10 and a binary64 is exact
  // in the 64-bit significand, the quotient is one extended division.
  static long double shell_radius(int m, double a, long double ammax) {
    return (static_cast<long double>(m) * a) / ammax;
  }

  // π correctly rounded to the 64-bit significand.
  static long double pi() { return 0xc.90fdaa22168c235p-2L; }

  static double to_binary64(long double v) { return static_cast<double>(v); }
  static double last_place(long double v) {
    return v == 0 || !std::isfinite(v) ? 0 : double(std::ldexp(1.0L, std::ilogb(v) - 63));
  }

  // An extended product has no steps to hold: the checked product is exact.
  using checked_products = exact_products<long double>;
  // Integers below 2^53, such as the orders l and l+1, are exact in binary64,
  // which the x87 unit takes as a memory operand of its arithmetic for less
  // than it takes to load an 80-bit value.
  using exact_integer = double;

  // A quarter of the exponent range: products of the pairwise tree never come
  // near it, so the extended build is never rescaled.
  static constexpr int exponent_limit = LDBL_MAX_EXP / 4;
  static long double magnitude(long double v) { return std::fabs(v); }
  // Unbiased exponent of a normal value, read from its sign-and-exponent
  // word; 0 for zero, subnormal, infinite and NaN values.
  static int binary_exponent(long double v) {
    std::uint16_t sign_exponent;
    std::memcpy(&sign_exponent, reinterpret_cast<const unsigned char*>(&v) + 8, sizeof sign_exponent);
    const int e = sign_exponent & 0x7fff;
    return e == 0 || e == 0x7fff ? 0 : e - 16383;
  }
  static long double scaled(long double v, int k) { return std::ldexp(v, k); }
};

template <>
struct schedule<long double> {
  // Extended values live in the eight x87 registers: more angles side by
  // side spill them (bench/README.md).
  static constexpr int angle_lanes = 1;
  // An 80-bit division costs less than storing and reloading its result.
  static constexpr bool keeps_orders_over_shells = false;
};

static_assert(working_real_type<long double>);

// The last angle of a grid within the angles' limit.
inline void check_last_angle(long double last) { check_angle("final angle", last); }

}  // namespace orbisca
