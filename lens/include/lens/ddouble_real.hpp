// Binding of the lens computation to the portable double-double ddouble::dd
// (binary64 arithmetic with fused multiply-adds, no x87).
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "ddouble.hpp"
#include "lens/input_limits.hpp"
#include "lens/products.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

template <>
struct working_real<ddouble::dd> {
  using dd = ddouble::dd;

  // The recurrence start is chosen for a 106-bit significand, as for quad:
  // one operation's error is a few u² = a few 2^-106, and the start then
  // lies where it lies for quad.
  static constexpr double unit_roundoff = 0x1p-106;
  // sin, cos, tan: the argument reduced by π/2 to 2^-131 and the Taylor
  // series to 2^-120, so their error is the roundings of some ten double-word
  // operations (measured against MPFR on 0 ... 10^4: at most 2.5 units, for
  // tan), which the directed run rounds its own way: nothing is shared.
  static constexpr double function_argument_units = 0, function_value_units = 0;
  static double table_error_units(double) { return 0; }
  template <class Entry>
  static std::array<double, 2> table_errors(double, const Entry&, double) { return {0, 0}; }
  static constexpr double piby40_units = 0;
  static double table_entry_error(int) { return 0; }
  // A decimal number as read: a few double-word operations, within 4 units;
  // rounded upward or downward they err differently, and one unit more
  // keeps the further run apart from the run to nearest.
  static constexpr double reading_error_units = 1;
  // Three further runs, and the largest of their differences stands for the
  // error as it is.  Every double-word operation is a chain of binary64
  // steps, all rounded the one way in a directed run: its error there has a
  // mean of 0.4 to 1.0 u² of the sign of the rounding and spreads 1 to 2 u²,
  // against no mean and a spread of 0.2 to 0.5 u² to nearest (add, mul,
  // div, sqrt against MPFR), so each further run errs some three times as
  // much as the run to nearest and needs no margin over it (tools/physical-
  // check --grid and --random 30, seeds 1 to 12: no printed digit
  // contradicted).  Two runs do not suffice: where a few roundings are
  // amplified (b_n of a small sphere, whose boundary matrix cancels to
  // order X²) both may round as the run to nearest did (g of a 64-shell lens
  // at X = 0.1, --random 30 --seed 9).
  static constexpr int further_runs = 3;
  static constexpr double further_run_margin = 1.0;

  // a² and f² exactly.
  static dd square_of_typed(double v) { return ddouble::two_prod(v, v); }

  // m·a exactly (m < 2^10), divided by mmax, a power of two: exact.
  static dd shell_radius(int m, double a, const dd& ammax) { return ddouble::two_prod(double(m), a) / ammax; }

  // π correctly rounded: the double-double nearest to it.
  static dd pi() { return {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53}; }

  static double to_binary64(const dd& v) { return v.hi; }
  static double last_place(const dd& v) { return double_word_last_place(v.hi, v.lo); }

  using checked_products = exact_products<dd>;
  // l and l+1 held as binary64 integers (exact): their products are the dd
  // times binary64 of JMP Alg. 9, fewer steps and a smaller bound than dd
  // times dd.
  using exact_integer = double;

  // The exponent range of binary64, as for quad: the pairwise product of
  // many shells is rescaled by powers of two.
  static constexpr int exponent_limit = DBL_MAX_EXP / 4;
  static long double magnitude(const dd& v) { return std::fabs(v.hi); }
  static int binary_exponent(const dd& v) { return binary64_exponent(v.hi); }
  static dd scaled(const dd& v, int k) { return ddouble::ldexp(v, k); }

  // Compiled for processors with a fused multiply-add (x86-64 with
  // ORBISCA_DD_FMA): refused on one without, before any of it runs.
  static void check_processor() {
#if defined(__x86_64__) && defined(__FMA__)
    if (!__builtin_cpu_supports("fma"))
      throw std::runtime_error(
          "precision dd: this build needs a processor with fused multiply-add (FMA3); build with "
          "-DORBISCA_DD_FMA=OFF for this one");
#endif
  }
};

template <>
struct schedule<ddouble::dd> {
  // Each operation is a short chain of dependent binary64 steps: angles side
  // by side overlap them.
  static constexpr int angle_lanes = 3;
  // A division costs more than a store and a load.
  static constexpr bool keeps_orders_over_shells = true;
};

static_assert(working_real_type<ddouble::dd>);

inline void check_last_angle(const ddouble::dd& last) { check_last_angle_parts(last.hi, last.lo); }

}  // namespace orbisca
