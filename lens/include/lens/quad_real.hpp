// Binding of the lens computation to the double-double number quad.
#pragma once

#include <cfloat>
#include <algorithm>
#include <array>
#include <cmath>

#include "lens/input_limits.hpp"
#include "lens/products.hpp"
#include "lens/working_real.hpp"
#include "quadruple_precision.hpp"

namespace orbisca {

// longmul with t and lo of the exact product held in registers, the same bits
// while both leading parts are in range: two stores fewer on each product.
// Whether a factor was outside is recorded without a branch, so that a loop
// body stays one block for the scheduler; the block is then computed again
// with exact products.
struct range_checked_products {
  using quad = quadruple_precision::quad;
  bool outside = false;
  quad operator()(const quad& a, const quad& b) {
    outside |= !(quadruple_precision::in_product_range(a.hi) & quadruple_precision::in_product_range(b.hi));
    return quadruple_precision::longmul_in_range(a, b);
  }
  bool left_range() const { return outside; }
};

template <>
struct working_real<quadruple_precision::quad> {
  using quad = quadruple_precision::quad;

  // Unit roundoff of the double-double format (a 106-bit significand).
  static constexpr double unit_roundoff = 0x1p-106;
  // sin, cos, tan of the module, measured against MPFR: its π is 0.56 units
  // (of π) low, which the reduction by π carries into the argument as a
  // relative error of every argument alike; the value comes from its table
  // of sin(kπ/40), whose entries err by the units of 1 of table_entry_units
  // (k = 0 ... 20; the largest 4.9, at k = 9), and from the argument left
  // over from its π/40, 0.33 units of 1 high: errors the same wherever an
  // entry is used.  The rest is roundings, which the directed run rounds its
  // own way.
  static constexpr double function_argument_units = 0.6, function_value_units = 0;
  static constexpr std::array<double, 21> table_entry_units = {
      0, 0.02, 0.48, 0.01, 0.15, 0.24, 0.54, 0.21, 2.41, 4.91, 1.18, 4.48, 1.87, 0.12, 1.55, 0.47, 0.17, 0.39, 0.59, 0.02, 0};
  static constexpr double piby40_units = 0.33;
  static double table_entry_error(int j) { return table_entry_units[std::size_t(j)]; }

  // The errors the constants give to sin z and cos z, in units u of 1, when
  // table entry j errs by `entry(j)` units and π/40 by `step` units: the
  // module's own sin(x0 + d) = cos d·sin x0 + sin d·cos x0 and cos(x0 + d) =
  // cos d·cos x0 - sin d·sin x0, x0 = ipt·π/40, after the reduction by π.
  template <class Entry>
  static std::array<double, 2> table_errors(double z, const Entry& entry, double step) {
    constexpr double pi = 3.14159265358979323846;
    const double npi = std::round(z / pi), angle = z - npi * pi;
    const double ipt = std::round(angle / (pi / 40)), d = angle - ipt * (pi / 40);
    const int k = std::min(20, int(std::fabs(ipt)));
    const double ds0 = (ipt < 0 ? -1 : 1) * entry(k), dc0 = entry(20 - k), dd = -ipt * step;
    const double x = ipt * (pi / 40) + d, sign = std::fmod(npi, 2.0) == 0 ? 1 : -1;
    return {sign * (std::cos(d) * ds0 + std::sin(d) * dc0 + std::cos(x) * dd),
            sign * (std::cos(d) * dc0 - std::sin(d) * ds0 - std::sin(x) * dd)};
  }
  // Their bound, every error at its largest: for the cosines of the angles.
  static double table_error_units(double z) {
    const auto e = table_errors(z, [](int j) { return table_entry_units[j]; }, piby40_units);
    const auto f = table_errors(z, [](int j) { return -table_entry_units[j]; }, piby40_units);
    return std::max({std::fabs(e[0]), std::fabs(e[1]), std::fabs(f[0]), std::fabs(f[1])}) + 0.02;
  }
  // A decimal number as read: a few double-word operations, within 4 units;
  // rounded upward or downward they err differently, and one unit more
  // keeps the further run apart from the run to nearest.
  static constexpr double reading_error_units = 1;
  // Three further runs: one run's differences may lie far below the run to
  // nearest's error at a given value; three together rarely do
  // (lens/src/estimate_impl.hpp).
  static constexpr int further_runs = 3;
  // A further run's difference from the run to nearest, half as much again,
  // stands for the run to nearest's error (lens/src/estimate_impl.hpp).
  static constexpr double further_run_margin = 1.5;

  // The square of a typed binary64 value, exact: a weak or strongly graded
  // lens turns a relative error of 1e-16 in a² or f² into 1e-16/f² in the
  // indices, which moves printed digits where the table has deep minima.
  static quad square_of_typed(double v) { return quadruple_precision::exactmul2(v, v); }

  // m·a exactly (m < 2^10), divided by the quad mmax, a power of two: exact.
  static quad shell_radius(int m, double a, const quad& ammax) {
    return quadruple_precision::exactmul2(static_cast<double>(m), a) / ammax;
  }

  // π correctly rounded: the double-double nearest to it (the module's own
  // constant is one unit of its second part below).
  static quad pi() { return quad(0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53); }

  static double to_binary64(const quad& v) { return v.hi; }
  static double last_place(const quad& v) { return double_word_last_place(v.hi, v.lo); }

  using checked_products = range_checked_products;
  using exact_integer = quad;

  // A quad shares the exponent range of binary64: the pairwise product of 256
  // or 512 shells leaves it unless it is rescaled.
  static constexpr int exponent_limit = DBL_MAX_EXP / 4;
  static long double magnitude(const quad& v) { return std::fabs(v.hi); }
  // Unbiased exponent of the leading part when it is normal; 0 for zero,
  // subnormal, infinite and NaN values.
  static int binary_exponent(const quad& v) { return binary64_exponent(v.hi); }
  static quad scaled(const quad& v, int k) { return quadruple_precision::qscale(v, k); }
};

template <>
struct schedule<quadruple_precision::quad> {
  // Each quad operation is a chain of rounded steps through memory: angles
  // side by side overlap their chains (bench/README.md: three is best).
  static constexpr int angle_lanes = 3;
  // A quad division costs more than storing and loading a quad: l/x(m) and
  // l/y(m) are formed once per order for the three uses.
  static constexpr bool keeps_orders_over_shells = true;
};

static_assert(working_real_type<quadruple_precision::quad>);

// The last angle of a grid: each of its two parts within the angles' limit.
inline void check_last_angle(const quadruple_precision::quad& last) { check_last_angle_parts(last.hi, last.lo); }

}  // namespace orbisca
