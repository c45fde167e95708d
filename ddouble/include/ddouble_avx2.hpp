// ddouble's operations on four values at once: AVX2 lanes of binary64, each
// lane exactly the scalar operation of ddouble.hpp of the same name.
//
// Every step is the scalar algorithm's step in each lane: one binary64
// operation rounded to nearest (vaddpd, vsubpd, vmulpd) or a fused
// multiply-add where the algorithm names one (vfmadd, correctly rounded
// like std::fma), in the same order with the same operands.  IEEE 754 fixes
// the result of each, so every lane's result is the bits the scalar
// operation gives; the error bounds are those of ddouble.hpp.  For
// translation units compiled with -mavx2 -mfma, called only where the
// processor has both (dd_lanes_available()).
#pragma once

#if !defined(__AVX2__) || !defined(__FMA__)
#error "ddouble_avx2.hpp needs -mavx2 -mfma"
#endif

#include <immintrin.h>

#include "ddouble.hpp"

namespace ddouble {

// Four double-doubles: lane i is hi[i] + lo[i].
struct dd4 {
  __m256d hi, lo;
};

// Four binary64 numbers.
using d4 = __m256d;

// The same dd in every lane.
[[gnu::always_inline]] inline dd4 broadcast(const dd& x) { return {_mm256_set1_pd(x.hi), _mm256_set1_pd(x.lo)}; }

// Exact: each lane negated (the sign bit flipped, as unary minus does).
[[gnu::always_inline]] inline d4 negated(d4 a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
[[gnu::always_inline]] inline dd4 negated(const dd4& x) { return {negated(x.hi), negated(x.lo)}; }

// fast_two_sum in each lane: exact where |a| >= |b| or a = 0.
[[gnu::always_inline]] inline dd4 fast_two_sum(d4 a, d4 b) {
  const d4 s = _mm256_add_pd(a, b);
  const d4 z = _mm256_sub_pd(s, a);
  return {s, _mm256_sub_pd(b, z)};
}

// two_sum in each lane: exact for any a, b.
[[gnu::always_inline]] inline dd4 two_sum(d4 a, d4 b) {
  const d4 s = _mm256_add_pd(a, b);
  const d4 ap = _mm256_sub_pd(s, b);
  const d4 bp = _mm256_sub_pd(s, ap);
  return {s, _mm256_add_pd(_mm256_sub_pd(a, ap), _mm256_sub_pd(b, bp))};
}

// two_prod in each lane: exact while a·b does not underflow.
[[gnu::always_inline]] inline dd4 two_prod(d4 a, d4 b) {
  const d4 p = _mm256_mul_pd(a, b);
  return {p, _mm256_fmsub_pd(a, b, p)};  // fma(a, b, -p): -p is exact
}

// add(x, y) in each lane: relative error < 3.0001u² (JMP Alg. 6).
[[gnu::always_inline]] inline dd4 add(const dd4& x, const dd4& y) {
  const dd4 s = two_sum(x.hi, y.hi);
  const dd4 t = two_sum(x.lo, y.lo);
  const d4 c = _mm256_add_pd(s.lo, t.hi);
  const dd4 v = fast_two_sum(s.hi, c);
  const d4 w = _mm256_add_pd(t.lo, v.lo);
  return fast_two_sum(v.hi, w);
}

// mul(x, y) with y a binary64 in each lane: relative error ≤ 2u² (JMP Alg. 9).
[[gnu::always_inline]] inline dd4 mul(const dd4& x, d4 y) {
  const dd4 c = two_prod(x.hi, y);
  const d4 cl3 = _mm256_fmadd_pd(x.lo, y, c.lo);
  return fast_two_sum(c.hi, cl3);
}

// mul(x, y) in each lane: relative error ≤ 5u² (JMP Alg. 12).
[[gnu::always_inline]] inline dd4 mul(const dd4& x, const dd4& y) {
  const dd4 c = two_prod(x.hi, y.hi);
  const d4 tl0 = _mm256_mul_pd(x.lo, y.lo);
  const d4 tl1 = _mm256_fmadd_pd(x.hi, y.lo, tl0);
  const d4 cl2 = _mm256_fmadd_pd(x.lo, y.hi, tl1);
  const d4 cl3 = _mm256_add_pd(c.lo, cl2);
  return fast_two_sum(c.hi, cl3);
}

// div(x, y) in each lane: relative error ≤ 10u² + 100u³ (ddouble.hpp's).
[[gnu::always_inline]] inline dd4 div(const dd4& x, const dd4& y) {
  const d4 th = _mm256_div_pd(x.hi, y.hi);
  const d4 inv = _mm256_div_pd(_mm256_set1_pd(1.0), y.hi);
  const dd4 r = mul(y, th);
  const d4 ph = _mm256_sub_pd(x.hi, r.hi);
  const d4 dl = _mm256_sub_pd(x.lo, r.lo);
  const d4 d = _mm256_add_pd(ph, dl);
  const d4 tl = _mm256_mul_pd(d, inv);
  const d4 e = _mm256_sub_pd(_mm256_fnmadd_pd(tl, y.hi, d), _mm256_mul_pd(tl, y.lo));  // fma(-tl, y.hi, d)
  return fast_two_sum(th, _mm256_add_pd(tl, _mm256_mul_pd(e, inv)));
}

// The operators as ddouble.hpp's: x - y is add(x, -y).
[[gnu::always_inline]] inline dd4 operator+(const dd4& x, const dd4& y) { return add(x, y); }
[[gnu::always_inline]] inline dd4 operator-(const dd4& x, const dd4& y) { return add(x, negated(y)); }
[[gnu::always_inline]] inline dd4 operator*(const dd4& x, const dd4& y) { return mul(x, y); }
[[gnu::always_inline]] inline dd4 operator/(const dd4& x, const dd4& y) { return div(x, y); }

// Four consecutive dd of memory (hi, lo, hi, lo, ...) as lanes, and back.
[[gnu::always_inline]] inline dd4 load4(const dd* p) {
  const d4 a = _mm256_loadu_pd(&p[0].hi);  // h0 l0 h1 l1
  const d4 b = _mm256_loadu_pd(&p[2].hi);  // h2 l2 h3 l3
  const d4 h = _mm256_unpacklo_pd(a, b);   // h0 h2 h1 h3
  const d4 l = _mm256_unpackhi_pd(a, b);   // l0 l2 l1 l3
  return {_mm256_permute4x64_pd(h, 0xD8), _mm256_permute4x64_pd(l, 0xD8)};
}
[[gnu::always_inline]] inline void store4(dd* p, const dd4& x) {
  const d4 h = _mm256_permute4x64_pd(x.hi, 0xD8);  // h0 h2 h1 h3
  const d4 l = _mm256_permute4x64_pd(x.lo, 0xD8);
  _mm256_storeu_pd(&p[0].hi, _mm256_unpacklo_pd(h, l));  // h0 l0 h1 l1
  _mm256_storeu_pd(&p[2].hi, _mm256_unpackhi_pd(h, l));  // h2 l2 h3 l3
}

}  // namespace ddouble
