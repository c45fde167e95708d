// ddouble's operations on four values at once, in vector lanes of binary64:
// AVX2 with FMA on x86-64 (one 256-bit register per part), NEON on aarch64
// (two 128-bit registers per part).  Each lane is exactly the scalar
// operation of ddouble.hpp of the same name.
//
// Every step is the scalar algorithm's step in each lane: one binary64
// operation rounded to nearest or a fused multiply-add where the algorithm
// names one (correctly rounded like std::fma), in the same order with the
// same operands.  IEEE 754 fixes the result of each, so every lane's result
// is the bits the scalar operation gives; the error bounds are those of
// ddouble.hpp.  On x86-64 for translation units compiled with -mavx2 -mfma,
// called only where the processor has both (lens/dd_lanes.hpp).
#pragma once

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#else
#error "ddouble_lanes.hpp needs AVX2 and FMA (-mavx2 -mfma) or aarch64"
#endif

#include "ddouble.hpp"

namespace ddouble {

// The binary64 operations on four lanes; each exact or correctly rounded
// as its scalar counterpart.
#if defined(__AVX2__) && defined(__FMA__)

// The operators +, -, * of d4 are GCC's on vector types: each lane's IEEE
// operation, never fused (-ffp-contract=off).
using d4 = __m256d;
[[gnu::always_inline]] inline d4 plus(d4 a, d4 b) { return _mm256_add_pd(a, b); }
[[gnu::always_inline]] inline d4 minus(d4 a, d4 b) { return _mm256_sub_pd(a, b); }
[[gnu::always_inline]] inline d4 times(d4 a, d4 b) { return _mm256_mul_pd(a, b); }
[[gnu::always_inline]] inline d4 over(d4 a, d4 b) { return _mm256_div_pd(a, b); }
// a·b + c, a·b - c, c - a·b, each rounded once.
[[gnu::always_inline]] inline d4 fused_plus(d4 a, d4 b, d4 c) { return _mm256_fmadd_pd(a, b, c); }
[[gnu::always_inline]] inline d4 fused_minus(d4 a, d4 b, d4 c) { return _mm256_fmsub_pd(a, b, c); }
[[gnu::always_inline]] inline d4 fused_from(d4 a, d4 b, d4 c) { return _mm256_fnmadd_pd(a, b, c); }
// Exact: the sign bit flipped, as unary minus does; cleared, as std::fabs.
[[gnu::always_inline]] inline d4 negated(d4 a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
[[gnu::always_inline]] inline d4 magnitude(d4 a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
// Exact: the same binary64 in every lane; lane i from p[i]; four binary64 of
// memory as lanes, and back.
[[gnu::always_inline]] inline d4 splat(double x) { return _mm256_set1_pd(x); }
[[gnu::always_inline]] inline d4 lanes_of(double p0, double p1, double p2, double p3) {
  return _mm256_set_pd(p3, p2, p1, p0);
}
[[gnu::always_inline]] inline d4 load_raw(const double* p) { return _mm256_loadu_pd(p); }
[[gnu::always_inline]] inline void store_raw(double* p, d4 x) { _mm256_storeu_pd(p, x); }
// Exact: the 4×4 transpose of rows r[0..3] (lane j of r[i] becomes lane i of
// r[j]); its own inverse.
[[gnu::always_inline]] inline void transpose(d4 r[4]) {
  const d4 t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
  const d4 t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
  r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
  r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
  r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
  r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}
// Exact: four consecutive dd of memory (hi, lo, hi, lo, ...) as the lanes
// of their parts, and back.
[[gnu::always_inline]] inline void load_pairs(const dd* p, d4& hi, d4& lo) {
  const d4 a = _mm256_loadu_pd(&p[0].hi);  // h0 l0 h1 l1
  const d4 b = _mm256_loadu_pd(&p[2].hi);  // h2 l2 h3 l3
  hi = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);  // h0 h2 h1 h3 -> h0 h1 h2 h3
  lo = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
}
[[gnu::always_inline]] inline void store_pairs(dd* p, d4 hi, d4 lo) {
  const d4 h = _mm256_permute4x64_pd(hi, 0xD8);  // h0 h2 h1 h3
  const d4 l = _mm256_permute4x64_pd(lo, 0xD8);
  _mm256_storeu_pd(&p[0].hi, _mm256_unpacklo_pd(h, l));  // h0 l0 h1 l1
  _mm256_storeu_pd(&p[2].hi, _mm256_unpackhi_pd(h, l));  // h2 l2 h3 l3
}

#else

// Lanes 0, 1 in a and 2, 3 in b.
struct d4 {
  float64x2_t a, b;
};
[[gnu::always_inline]] inline d4 plus(d4 x, d4 y) { return {vaddq_f64(x.a, y.a), vaddq_f64(x.b, y.b)}; }
[[gnu::always_inline]] inline d4 minus(d4 x, d4 y) { return {vsubq_f64(x.a, y.a), vsubq_f64(x.b, y.b)}; }
[[gnu::always_inline]] inline d4 times(d4 x, d4 y) { return {vmulq_f64(x.a, y.a), vmulq_f64(x.b, y.b)}; }
// The operators as those of GCC's vector types on x86-64.
[[gnu::always_inline]] inline d4 operator+(d4 x, d4 y) { return plus(x, y); }
[[gnu::always_inline]] inline d4 operator-(d4 x, d4 y) { return minus(x, y); }
[[gnu::always_inline]] inline d4 operator*(d4 x, d4 y) { return times(x, y); }
[[gnu::always_inline]] inline d4 over(d4 x, d4 y) { return {vdivq_f64(x.a, y.a), vdivq_f64(x.b, y.b)}; }
// a·b + c, a·b - c (the fused a·b + (-c): the negation is exact), c - a·b,
// each rounded once.
[[gnu::always_inline]] inline d4 fused_plus(d4 x, d4 y, d4 c) {
  return {vfmaq_f64(c.a, x.a, y.a), vfmaq_f64(c.b, x.b, y.b)};
}
[[gnu::always_inline]] inline d4 fused_minus(d4 x, d4 y, d4 c) {
  return {vfmaq_f64(vnegq_f64(c.a), x.a, y.a), vfmaq_f64(vnegq_f64(c.b), x.b, y.b)};
}
[[gnu::always_inline]] inline d4 fused_from(d4 x, d4 y, d4 c) {
  return {vfmsq_f64(c.a, x.a, y.a), vfmsq_f64(c.b, x.b, y.b)};
}
[[gnu::always_inline]] inline d4 negated(d4 x) { return {vnegq_f64(x.a), vnegq_f64(x.b)}; }
[[gnu::always_inline]] inline d4 magnitude(d4 x) { return {vabsq_f64(x.a), vabsq_f64(x.b)}; }
[[gnu::always_inline]] inline d4 splat(double x) { return {vdupq_n_f64(x), vdupq_n_f64(x)}; }
[[gnu::always_inline]] inline d4 lanes_of(double p0, double p1, double p2, double p3) {
  const double low[2] = {p0, p1}, high[2] = {p2, p3};
  return {vld1q_f64(low), vld1q_f64(high)};
}
[[gnu::always_inline]] inline d4 load_raw(const double* p) { return {vld1q_f64(p), vld1q_f64(p + 2)}; }
[[gnu::always_inline]] inline void store_raw(double* p, d4 x) {
  vst1q_f64(p, x.a);
  vst1q_f64(p + 2, x.b);
}
[[gnu::always_inline]] inline void transpose(d4 r[4]) {
  const d4 r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3];
  r[0] = {vzip1q_f64(r0.a, r1.a), vzip1q_f64(r2.a, r3.a)};
  r[1] = {vzip2q_f64(r0.a, r1.a), vzip2q_f64(r2.a, r3.a)};
  r[2] = {vzip1q_f64(r0.b, r1.b), vzip1q_f64(r2.b, r3.b)};
  r[3] = {vzip2q_f64(r0.b, r1.b), vzip2q_f64(r2.b, r3.b)};
}
[[gnu::always_inline]] inline void load_pairs(const dd* p, d4& hi, d4& lo) {
  const float64x2x2_t first = vld2q_f64(&p[0].hi), second = vld2q_f64(&p[2].hi);  // (h0 h1, l0 l1), ...
  hi = {first.val[0], second.val[0]};
  lo = {first.val[1], second.val[1]};
}
[[gnu::always_inline]] inline void store_pairs(dd* p, d4 hi, d4 lo) {
  vst2q_f64(&p[0].hi, float64x2x2_t{{hi.a, lo.a}});
  vst2q_f64(&p[2].hi, float64x2x2_t{{hi.b, lo.b}});
}

#endif

// Four double-doubles: lane i is hi[i] + lo[i].
struct dd4 {
  d4 hi, lo;
};

// The same dd in every lane; lane i from *p[i]; four consecutive dd.
[[gnu::always_inline]] inline dd4 broadcast(const dd& x) { return {splat(x.hi), splat(x.lo)}; }
[[gnu::always_inline]] inline dd4 gather(const dd* const p[4]) {
  return {lanes_of(p[0]->hi, p[1]->hi, p[2]->hi, p[3]->hi), lanes_of(p[0]->lo, p[1]->lo, p[2]->lo, p[3]->lo)};
}
[[gnu::always_inline]] inline dd4 load4(const dd* p) {
  dd4 x;
  load_pairs(p, x.hi, x.lo);
  return x;
}
[[gnu::always_inline]] inline void store4(dd* p, const dd4& x) { store_pairs(p, x.hi, x.lo); }

// Exact: each lane negated.
[[gnu::always_inline]] inline dd4 negated(const dd4& x) { return {negated(x.hi), negated(x.lo)}; }

// fast_two_sum in each lane: exact where |a| >= |b| or a = 0.
[[gnu::always_inline]] inline dd4 fast_two_sum(d4 a, d4 b) {
  const d4 s = plus(a, b);
  const d4 z = minus(s, a);
  return {s, minus(b, z)};
}

// two_sum in each lane: exact for any a, b.
[[gnu::always_inline]] inline dd4 two_sum(d4 a, d4 b) {
  const d4 s = plus(a, b);
  const d4 ap = minus(s, b);
  const d4 bp = minus(s, ap);
  return {s, plus(minus(a, ap), minus(b, bp))};
}

// two_prod in each lane: exact while a·b does not underflow.
[[gnu::always_inline]] inline dd4 two_prod(d4 a, d4 b) {
  const d4 p = times(a, b);
  return {p, fused_minus(a, b, p)};  // fma(a, b, -p)
}

// add(x, y) in each lane: relative error < 3.0001u² (JMP Alg. 6).
[[gnu::always_inline]] inline dd4 add(const dd4& x, const dd4& y) {
  const dd4 s = two_sum(x.hi, y.hi);
  const dd4 t = two_sum(x.lo, y.lo);
  const d4 c = plus(s.lo, t.hi);
  const dd4 v = fast_two_sum(s.hi, c);
  const d4 w = plus(t.lo, v.lo);
  return fast_two_sum(v.hi, w);
}

// mul(x, y) with y a binary64 in each lane: relative error ≤ 2u² (JMP Alg. 9).
[[gnu::always_inline]] inline dd4 mul(const dd4& x, d4 y) {
  const dd4 c = two_prod(x.hi, y);
  const d4 cl3 = fused_plus(x.lo, y, c.lo);
  return fast_two_sum(c.hi, cl3);
}

// mul(x, y) in each lane: relative error ≤ 5u² (JMP Alg. 12).
[[gnu::always_inline]] inline dd4 mul(const dd4& x, const dd4& y) {
  const dd4 c = two_prod(x.hi, y.hi);
  const d4 tl0 = times(x.lo, y.lo);
  const d4 tl1 = fused_plus(x.hi, y.lo, tl0);
  const d4 cl2 = fused_plus(x.lo, y.hi, tl1);
  const d4 cl3 = plus(c.lo, cl2);
  return fast_two_sum(c.hi, cl3);
}

// div(x, y) in each lane: relative error ≤ 10u² + 100u³ (ddouble.hpp's).
[[gnu::always_inline]] inline dd4 div(const dd4& x, const dd4& y) {
  const d4 th = over(x.hi, y.hi);
  const d4 inv = over(splat(1.0), y.hi);
  const dd4 r = mul(y, th);
  const d4 ph = minus(x.hi, r.hi);
  const d4 dl = minus(x.lo, r.lo);
  const d4 d = plus(ph, dl);
  const d4 tl = times(d, inv);
  const d4 e = minus(fused_from(tl, y.hi, d), times(tl, y.lo));  // fma(-tl, y.hi, d) - tl·y.lo
  return fast_two_sum(th, plus(tl, times(e, inv)));
}

// The operators as ddouble.hpp's: x - y is add(x, -y).
[[gnu::always_inline]] inline dd4 operator+(const dd4& x, const dd4& y) { return add(x, y); }
[[gnu::always_inline]] inline dd4 operator-(const dd4& x, const dd4& y) { return add(x, negated(y)); }
[[gnu::always_inline]] inline dd4 operator*(const dd4& x, const dd4& y) { return mul(x, y); }
[[gnu::always_inline]] inline dd4 operator/(const dd4& x, const dd4& y) { return div(x, y); }

}  // namespace ddouble
