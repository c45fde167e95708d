// +, -, *, / between a `quad` and a built-in number (32-bit int, binary32,
// binary64) on either side.
//
// Each is the matching quad-quad operation with the built-in operand v taken
// as (v, 0) and the terms of that zero left out.  v enters the extended
// expressions exactly; where it is an argument of exactmul2 it passes through
// an exact binary64 temporary.  The shapes are written once below and every
// procedure is one line over them.  As in longadd, q of the sums stays in 64
// bits: the error term it enters is the same whichever way q is rounded.
#pragma once

#include "core_arithmetic.hpp"

namespace quadruple_precision {

namespace detail {

// x + v, the quad's leading part first whatever the written order.
template <class V>
QUADRUPLE_PRECISION_INLINE quad add_quad_v(quad x, V v) {
  const double z = ext(x.hi) + v;
  const ext q = ext(x.hi) - z;
  const double zz = ((ext(v) + q) + (ext(x.hi) - (q + z))) + x.lo;
  return quick_two_sum(z, zz);
}

// x - v.
template <class V>
QUADRUPLE_PRECISION_INLINE quad sub_quad_v(quad x, V v) {
  const double z = ext(x.hi) - v;
  const ext q = ext(x.hi) - z;
  const double zz = ((q - v) + (ext(x.hi) - (q + z))) + x.lo;
  return quick_two_sum(z, zz);
}

// v - x.
template <class V>
QUADRUPLE_PRECISION_INLINE quad sub_v_quad(V v, quad x) {
  const double z = ext(v) - x.hi;
  const ext q = ext(v) - z;
  const double zz = ((q - x.hi) + (ext(v) - (q + z))) - x.lo;
  return quick_two_sum(z, zz);
}

// x * v for a binary32 or binary64 v: exact product of x.hi and v (x.hi first)
// plus x.lo * v.
template <class V>
QUADRUPLE_PRECISION_INLINE quad mul_quad_v(quad x, V v) {
  const double vd = v;
  const quad z = exactmul2(x.hi, vd);
  const double zz = ext(x.lo) * v + z.lo;
  return quick_two_sum(z.hi, zz);
}

// x / v: one correction of x.hi / v from the exact remainder (divisor first
// in exactmul2).
template <class V>
QUADRUPLE_PRECISION_INLINE quad div_quad_v(quad x, V v) {
  const double z = ext(x.hi) / v;
  const double vd = v;
  const quad q = exactmul2(vd, z);
  const double zz = (((ext(x.hi) - q.hi) - q.lo) + x.lo) / v;
  return quick_two_sum(z, zz);
}

// v / x: longdiv with the dividend (v, 0).
template <class V>
QUADRUPLE_PRECISION_INLINE quad div_v_quad(V v, quad x) {
  const double z = ext(v) / x.hi;
  const quad q = exactmul2(x.hi, z);
  const double zz = (((ext(v) - q.hi) - q.lo) - ext(x.lo) * z) / (ext(x.hi) + x.lo);
  return quick_two_sum(z, zz);
}

}  // namespace detail

// ---- additions: quad + v and v + quad, both computed as quad + v ------------

// a + c (c exact); error as longadd.
QUADRUPLE_PRECISION_INLINE quad quad_add_int(quad a, int c) { return detail::add_quad_v(a, c); }
// a + c (c the exact binary32 value); error as longadd.
QUADRUPLE_PRECISION_INLINE quad quad_add_real(quad a, float c) { return detail::add_quad_v(a, c); }
// a + c; error as longadd.
QUADRUPLE_PRECISION_INLINE quad quad_add_dp(quad a, double c) { return detail::add_quad_v(a, c); }
// c + a, computed as a + c: bit-identical to quad_add_int(a, c).
QUADRUPLE_PRECISION_INLINE quad int_add_quad(int c, quad a) { return detail::add_quad_v(a, c); }
// c + a, computed as a + c: bit-identical to quad_add_real(a, c).
QUADRUPLE_PRECISION_INLINE quad real_add_quad(float c, quad a) { return detail::add_quad_v(a, c); }
// c + a, computed as a + c: bit-identical to quad_add_dp(a, c).
QUADRUPLE_PRECISION_INLINE quad dp_add_quad(double c, quad a) { return detail::add_quad_v(a, c); }

// ---- subtractions ------------------------------------------------------------

// a - c; error as longsub.
QUADRUPLE_PRECISION_INLINE quad quad_sub_int(quad a, int c) { return detail::sub_quad_v(a, c); }
// a - c (c the exact binary32 value); error as longsub.
QUADRUPLE_PRECISION_INLINE quad quad_sub_real(quad a, float c) { return detail::sub_quad_v(a, c); }
// a - c; error as longsub.
QUADRUPLE_PRECISION_INLINE quad quad_sub_dp(quad a, double c) { return detail::sub_quad_v(a, c); }
// a - c; error as longsub.
QUADRUPLE_PRECISION_INLINE quad int_sub_quad(int a, quad c) { return detail::sub_v_quad(a, c); }
// a - c (a the exact binary32 value); error as longsub.
QUADRUPLE_PRECISION_INLINE quad real_sub_quad(float a, quad c) { return detail::sub_v_quad(a, c); }
// a - c; error as longsub.
QUADRUPLE_PRECISION_INLINE quad dp_sub_quad(double a, quad c) { return detail::sub_v_quad(a, c); }

// ---- multiplications -----------------------------------------------------------

// a * i: (+0, +0) for i = 0 whatever a is, a unchanged for 1, -a for -1;
// otherwise the exact products a.hi*i and a.lo*i added by longadd.
QUADRUPLE_PRECISION_INLINE quad mult_quad_int(quad a, int i) {
  if (i == 0) return quad(0.0, 0.0);
  if (i == 1) return a;
  if (i == -1) return negate_quad(a);
  const double v = i;
  return longadd(exactmul2(a.hi, v), exactmul2(a.lo, v));
}
// i * a: the same as mult_quad_int(a, i).
QUADRUPLE_PRECISION_INLINE quad mult_int_quad(int i, quad a) { return mult_quad_int(a, i); }
// a * b (b the exact binary32 value); error as longmul.
QUADRUPLE_PRECISION_INLINE quad mult_quad_real(quad a, float b) { return detail::mul_quad_v(a, b); }
// a * b; error as longmul.
QUADRUPLE_PRECISION_INLINE quad mult_quad_dp(quad a, double b) { return detail::mul_quad_v(a, b); }
// a * b computed as b * a (the quad's leading part first in exactmul2).
QUADRUPLE_PRECISION_INLINE quad mult_real_quad(float a, quad b) { return detail::mul_quad_v(b, a); }
// b * a computed with the quad's leading part first in exactmul2.
QUADRUPLE_PRECISION_INLINE quad mult_dp_quad(double b, quad a) { return detail::mul_quad_v(a, b); }

// ---- divisions -----------------------------------------------------------------

// a / b; NaN in both fields for b = 0 (no shortcut for 1 or -1).
QUADRUPLE_PRECISION_INLINE quad div_quad_int(quad a, int b) { return detail::div_quad_v(a, b); }
// a / b (b the exact binary32 value); NaN in both fields for b = 0.
QUADRUPLE_PRECISION_INLINE quad div_quad_real(quad a, float b) { return detail::div_quad_v(a, b); }
// a / b; NaN in both fields for b = 0.
QUADRUPLE_PRECISION_INLINE quad div_quad_dp(quad a, double b) { return detail::div_quad_v(a, b); }
// a / c; error as longdiv, NaN in both fields for c.hi = 0.
QUADRUPLE_PRECISION_INLINE quad div_int_quad(int a, quad c) { return detail::div_v_quad(a, c); }
// a / c (a the exact binary32 value); error as longdiv.
QUADRUPLE_PRECISION_INLINE quad div_real_quad(float a, quad c) { return detail::div_v_quad(a, c); }
// a / c; error as longdiv.
QUADRUPLE_PRECISION_INLINE quad div_dp_quad(double a, quad c) { return detail::div_v_quad(a, c); }

}  // namespace quadruple_precision
