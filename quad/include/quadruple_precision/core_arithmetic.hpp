// The exact product and the four operations on two `quad` values, negation,
// the assignments between `quad` and the built-in numbers, the comparisons,
// absolute value, scaling and the epsilon.
//
// All of it is inline: these are the innermost operations of the scattering
// computation.  Each step is one extended expression rounded once to binary64
// where it is stored (see quad_type.hpp); `ext(x)` widens the first operand of
// an operation so that the whole expression runs in the 64-bit significand.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "quad_type.hpp"

namespace quadruple_precision {

namespace detail {
// Quick two-sum of a leading value z and its correction zz (|zz| small
// against z): the normalised pair (z + zz, error of that sum).
QUADRUPLE_PRECISION_INLINE quad quick_two_sum(double z, double zz) {
  quad r;
  r.hi = ext(z) + zz;
  r.lo = (ext(z) - r.hi) + zz;
  return r;
}

// The steps of exactmul2 with t of the split and lo held as `Held`: binary64
// (stored, the procedure as written) or ext (kept in 64 bits, see
// longmul_in_range for where that gives the same bits).
template <class Held>
struct product_parts {
  double hi;
  Held lo;
};
template <class Held>
QUADRUPLE_PRECISION_INLINE product_parts<Held> dekker_product(double a, double c) {
  Held t = constant * ext(a);
  const ext a1 = (ext(a) - t) + t;  // a - t stays in 64 bits
  const ext a2 = ext(a) - a1;
  t = constant * ext(c);
  const ext c1 = (ext(c) - t) + t;
  const ext c2 = ext(c) - c1;
  product_parts<Held> ac;
  ac.hi = ext(a) * c;
  ac.lo = (((a1 * c1 - ac.hi) + a1 * c2) + c1 * a2) + c2 * a2;
  return ac;
}

// a * c from the exact product of the leading parts (its t and lo held as
// `Held`) plus the cross terms.
template <class Held>
QUADRUPLE_PRECISION_INLINE quad product_with_cross_terms(quad a, quad c) {
  const product_parts<Held> z = dekker_product<Held>(a.hi, c.hi);
  // a.hi + a.lo is an extended intermediate, not rounded to binary64.
  const double zz = (((ext(a.hi) + a.lo) * c.lo) + (ext(a.lo) * c.hi)) + z.lo;
  return quick_two_sum(z.hi, zz);
}
}  // namespace detail

// Exact product a*c as hi + lo (hi = a*c rounded to 64 bits, then to 53), by
// Dekker's split with the factor 2^38 + 1 at 64-bit precision: each half has
// at most 26 bits and the four partial products recombine without error.
// Exact away from overflow and underflow; lo is NaN when |a| or |c| is about
// 2^986 or more.
//
// The halves a1 = (a - t) + t and a2 = a - a1 are kept in 64 bits instead of
// being stored: for every binary64 a their 64-bit values are binary64 numbers
// already, so the stores would change nothing.  A normal t = fl(K a) is a
// multiple of 2^11 ulp64(a - t), so a1 is a rounded to that 64-bit grid: at
// most 27 bits on a grid of at least 2^(e-25), e the exponent of a, and
// a2 = a - a1 exactly, at most 28 bits on a grid of at least 2^-1074.  A
// subnormal a is rounded to a multiple of 2^-1074 (or a - t is exact and
// a1 = a); an infinite t makes both NaN, zeros take the same steps.  This
// saves four of the eight stores and reloads; every result bit is compared
// with the stored steps in tests/quad/held_steps_identity_test.cpp.
QUADRUPLE_PRECISION_INLINE quad exactmul2(double a, double c) {
  const detail::product_parts<double> ac = detail::dekker_product<double>(a, c);
  return quad(ac.hi, ac.lo);
}

// a + c: two-sum of the leading parts with both trailing parts folded into the
// error term; error a few units of 2^-105 of |a| + |c|.
//
// q = a.hi - z is kept in 64 bits instead of being stored: the first sum of
// zz, (c.hi + q) + (a.hi - (q + z)), is the exact error e = a.hi + c.hi - z
// whether q is a.hi - z rounded to 53 bits or to 64, so the store changed
// nothing.  If the sum is exact, q = -c.hi both ways.  If |a.hi| >= |c.hi|,
// a.hi - z fits 64 bits (a multiple of ulp(a.hi)/2 below 2^55 of them); if
// |c.hi| < ulp(a.hi)/4 or |a.hi| < ulp(c.hi)/4, z is the larger operand and
// the terms are the smaller one's bits; otherwise all of c.hi + q = e + d,
// q + z = a.hi + d, a.hi - (q + z) = -d (d the rounding of q) and the sum lie
// on grids fewer than 64 bits below their magnitudes.  An infinite or NaN z
// gives the same q both ways.  Every result bit is compared with the stored q
// in tests/quad/held_steps_identity_test.cpp.
QUADRUPLE_PRECISION_INLINE quad longadd(quad a, quad c) {
  const double z = ext(a.hi) + c.hi;
  const ext q = ext(a.hi) - z;
  const double zz = (((ext(c.hi) + q) + (ext(a.hi) - (q + z))) + a.lo) + c.lo;
  return detail::quick_two_sum(z, zz);
}

// a - c: as longadd with the signs of c's parts turned (q kept in 64 bits for
// the same reason).
QUADRUPLE_PRECISION_INLINE quad longsub(quad a, quad c) {
  const double z = ext(a.hi) - c.hi;
  const ext q = ext(a.hi) - z;
  const double zz = (((q - c.hi) + (ext(a.hi) - (q + z))) + a.lo) - c.lo;
  return detail::quick_two_sum(z, zz);
}

// a * c: exact product of the leading parts plus the cross terms; relative
// error a few units of 2^-105.  NaN in both fields on overflow.
QUADRUPLE_PRECISION_INLINE quad longmul(quad a, quad c) { return detail::product_with_cross_terms<double>(a, c); }

// Whether 2^-485 <= |a| < 2^485 (false for zeros, subnormals, infinities and
// NaN): the range of leading parts in which longmul_in_range is longmul.  Five
// integer operations on the bits, no branch.
QUADRUPLE_PRECISION_INLINE bool in_product_range(double a) {
  const std::uint64_t biased_exponent = (std::bit_cast<std::uint64_t>(a) >> 52) & 0x7ff;
  return biased_exponent - (1023 - 485) < 970;
}

// longmul(a, c), bit for bit, when a.hi and c.hi are in_product_range; t of
// the split and lo of the exact product are kept in 64 bits as well.  In that
// range t = (2^38 + 1) a.hi neither overflows nor leaves the normal range, so
// the split is Veltkamp's at 64-bit precision: a1 at most 26 bits, a2 =
// a.hi - a1 exact in at most 27; the four partial products are exact, every
// partial sum lies on the grid of 2^(ea+ec-104) (ea, ec the exponents) with
// fewer than 2^64 units of it, so lo is a.hi c.hi - hi exactly, as in
// exactmul2; and lo has fewer than 53 bits on a grid of at least 2^-1074, so
// storing it would not change it.  Two stores fewer on the chain of the
// product.  Every result bit is compared with longmul in
// tests/quad/held_steps_identity_test.cpp.
QUADRUPLE_PRECISION_INLINE quad longmul_in_range(quad a, quad c) { return detail::product_with_cross_terms<ext>(a, c); }

// a / c: the binary64 quotient with one correction from the exact remainder;
// relative error a few units of 2^-105.  NaN in both fields for c.hi = 0.
QUADRUPLE_PRECISION_INLINE quad longdiv(quad a, quad c) {
  const double z = ext(a.hi) / c.hi;
  const quad q = exactmul2(c.hi, z);
  // The divisor c.hi + c.lo is an extended intermediate.
  const double zz = ((((ext(a.hi) - q.hi) - q.lo) + a.lo) - ext(c.lo) * z) / (ext(c.hi) + c.lo);
  return detail::quick_two_sum(z, zz);
}

// -a: both signs flipped, exact.
QUADRUPLE_PRECISION_INLINE constexpr quad negate_quad(quad a) { return quad(-a.hi, -a.lo); }

// a = i, exact (lo = 0).
inline constexpr void quad_eq_int(quad& a, int i) {
  a.hi = i;
  a.lo = 0.0;
}
// a = r, exact (lo = 0).
inline constexpr void quad_eq_real(quad& a, float r) {
  a.hi = r;
  a.lo = 0.0;
}
// a = d, exact (lo = 0).
inline constexpr void quad_eq_dp(quad& a, double d) {
  a.hi = d;
  a.lo = 0.0;
}
// i = a.hi truncated toward zero; -2147483648 when out of range or NaN (lo ignored).
inline void int_eq_quad(int& i, quad a) { i = _mm_cvttsd_si32(_mm_set_sd(a.hi)); }
// r = a.hi rounded to binary32, nearest even (lo ignored).
inline void real_eq_quad(float& r, quad a) { r = static_cast<float>(a.hi); }
// d = a.hi (lo ignored).
inline constexpr void dp_eq_quad(double& d, quad a) { d = a.hi; }

// The comparisons test the sign of the leading part of longsub(x, y), so they
// see differences far below an ulp of x.hi.  With a NaN difference quad_le and
// quad_ge are true and the other three false.
inline bool quad_lt(quad x, quad y) { return longsub(x, y).hi < 0.0; }
inline bool quad_le(quad x, quad y) { return !(longsub(x, y).hi > 0.0); }
inline bool quad_eq(quad x, quad y) { return longsub(x, y).hi == 0.0; }
inline bool quad_ge(quad x, quad y) { return !(longsub(x, y).hi < 0.0); }
inline bool quad_gt(quad x, quad y) { return longsub(x, y).hi > 0.0; }

// |a|, exact: both signs flipped when a.hi < 0, otherwise a unchanged (a zero
// of either sign and NaN included); the sign of lo is not examined.
inline constexpr quad qabs(quad a) { return a.hi < 0.0 ? quad(-a.hi, -a.lo) : a; }

// a * 2^i, component by component; exact unless a component leaves the normal range.
inline quad qscale(quad a, int i) { return quad(std::scalbn(a.hi, i), std::scalbn(a.lo, i)); }

// The epsilon of the type, 6.163e-33 (just above 2^-107), whatever x is.
inline constexpr quad q_epsilon(quad /*x*/) {
  return quad(std::bit_cast<double>(std::uint64_t{0x394000041D1945A9}), 0.0);
}

// ---- the conversions of the type, in terms of the assignments --------------

constexpr quad::quad(int i) { quad_eq_int(*this, i); }
constexpr quad::quad(float r) { quad_eq_real(*this, r); }
constexpr quad::quad(double d) { quad_eq_dp(*this, d); }
constexpr quad& quad::operator=(int i) {
  quad_eq_int(*this, i);
  return *this;
}
constexpr quad& quad::operator=(float r) {
  quad_eq_real(*this, r);
  return *this;
}
constexpr quad& quad::operator=(double d) {
  quad_eq_dp(*this, d);
  return *this;
}
inline quad::operator int() const {
  int i;
  int_eq_quad(i, *this);
  return i;
}
inline quad::operator float() const {
  float r;
  real_eq_quad(r, *this);
  return r;
}
inline quad::operator double() const {
  double d;
  dp_eq_quad(d, *this);
  return d;
}

}  // namespace quadruple_precision
