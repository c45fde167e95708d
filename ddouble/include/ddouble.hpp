// ddouble: a double-double number on correctly rounded binary64 arithmetic.
//
// A value is hi + lo with hi = RN(hi + lo): about 106 bits, 32 digits.  The
// operations are the error-free transformations and the double-word
// algorithms of M. Joldes, J.-M. Muller, V. Popescu, "Tight and rigorous
// error bounds for basic building blocks of double-word arithmetic", ACM
// TOMS 44(2), 2017 (cited as JMP, with their algorithm numbers), and the
// square root of V. Lefèvre, N. Louvet, J.-M. Muller, J. Picot, L. Rideau,
// "Accurate calculation of Euclidean norms using double-word arithmetic",
// ACM TOMS 49(1), 2023.  u = 2^-53 is the unit roundoff of binary64; each
// bound holds without underflow and overflow of the parts.
//
// Every step is one binary64 operation rounded to nearest, or a fused
// multiply-add std::fma where the algorithm names one (never a contraction:
// built with -ffp-contract=off).  Where the processor has no fused
// multiply-add, std::fma is the C library's exact emulation: the same bits
// on every machine, only slower.
#pragma once

#include <cassert>
#include <cmath>

namespace ddouble {

inline constexpr double u = 0x1p-53;

struct dd {
  double hi = 0, lo = 0;
  constexpr dd() = default;
  constexpr dd(double h) : hi(h) {}  // NOLINT: a binary64 is a dd exactly
  constexpr dd(float f) : hi(f) {}   // NOLINT: so is a binary32
  constexpr dd(int i) : hi(i) {}     // NOLINT: and an int
  constexpr dd(double h, double l) : hi(h), lo(l) {}
};

// Error-free transformations --------------------------------------------------

// s + e = a + b exactly, s = RN(a + b), provided |a| >= |b| or a = 0 (Dekker).
[[gnu::always_inline]] inline dd fast_two_sum(double a, double b) {
  const double s = a + b;
  const double z = s - a;
  return {s, b - z};
}

// s + e = a + b exactly, s = RN(a + b), for any a, b (Knuth, Møller).
[[gnu::always_inline]] inline dd two_sum(double a, double b) {
  const double s = a + b;
  const double ap = s - b;
  const double bp = s - ap;
  return {s, (a - ap) + (b - bp)};
}

// p + e = a·b exactly, p = RN(a·b), while a·b does not underflow.
[[gnu::always_inline]] inline dd two_prod(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

// Arithmetic ------------------------------------------------------------------

// x + y: relative error ≤ 2u² (JMP Alg. 4, DWPlusFP).
[[gnu::always_inline]] inline dd add(const dd& x, double y) {
  const dd s = two_sum(x.hi, y);
  const double v = x.lo + s.lo;
  return fast_two_sum(s.hi, v);
}

// x + y: relative error ≤ 3u²/(1 − 4u) < 3.0001u² (JMP Alg. 6, AccurateDWPlusDW).
[[gnu::always_inline]] inline dd add(const dd& x, const dd& y) {
  const dd s = two_sum(x.hi, y.hi);
  const dd t = two_sum(x.lo, y.lo);
  const double c = s.lo + t.hi;
  const dd v = fast_two_sum(s.hi, c);
  const double w = t.lo + v.lo;
  return fast_two_sum(v.hi, w);
}

// x·y: relative error ≤ 2u² (JMP Alg. 9, DWTimesFP3).
[[gnu::always_inline]] inline dd mul(const dd& x, double y) {
  const dd c = two_prod(x.hi, y);
  const double cl3 = std::fma(x.lo, y, c.lo);
  return fast_two_sum(c.hi, cl3);
}

// x·y: relative error ≤ 5u² (JMP Alg. 12, DWTimesDW3; 4u² by Muller and
// Rideau, 2022).
[[gnu::always_inline]] inline dd mul(const dd& x, const dd& y) {
  const dd c = two_prod(x.hi, y.hi);
  const double tl0 = x.lo * y.lo;
  const double tl1 = std::fma(x.hi, y.lo, tl0);
  const double cl2 = std::fma(x.lo, y.hi, tl1);
  const double cl3 = c.lo + cl2;
  return fast_two_sum(c.hi, cl3);
}

// x/y: relative error ≤ 3u² (JMP Alg. 15, DWDivFP3).
[[gnu::always_inline]] inline dd div(const dd& x, double y) {
  const double th = x.hi / y;
  const dd p = two_prod(th, y);
  const double dh = x.hi - p.hi;
  const double dt = dh - p.lo;
  const double d = dt + x.lo;
  const double tl = d / y;
  return fast_two_sum(th, tl);
}

// x/y: relative error ≤ 10u² + 100u³.  JMP Alg. 17 (DWDivDW2) to the
// remainder d, within 7u²|x| of x - th·y; its quotient by y.hi alone would
// drop tl·y.lo/y.hi, an error of the same sign wherever the divisor repeats
// (a recurrence's n/z), so tl is corrected once by d - tl·y, leaving the
// rounding of tl + e/y (3u²) and terms of order u³.
[[gnu::always_inline]] inline dd div(const dd& x, const dd& y) {
  const double th = x.hi / y.hi;
  const double inv = 1.0 / y.hi;
  const dd r = mul(y, th);
  const double ph = x.hi - r.hi;
  const double dl = x.lo - r.lo;
  const double d = ph + dl;
  const double tl = d * inv;
  const double e = std::fma(-tl, y.hi, d) - tl * y.lo;
  return fast_two_sum(th, tl + e * inv);
}

// √x, x ≥ 0: relative error ≤ 25u²/8 (Lefèvre et al. 2023, Alg. SQRTDWtoDW).
inline dd sqrt(const dd& x) {
  if (x.hi == 0) return {x.hi, 0.0};
  const double sh = std::sqrt(x.hi);
  const double r1 = std::fma(-sh, sh, x.hi);
  const double r2 = x.lo + r1;
  const double sl = r2 / (2.0 * sh);
  return fast_two_sum(sh, sl);
}

// Exact: negation, scaling by 2^k (without underflow or overflow).
[[gnu::always_inline]] inline dd operator-(const dd& x) { return {-x.hi, -x.lo}; }
inline dd ldexp(const dd& x, int k) { return {std::ldexp(x.hi, k), std::ldexp(x.lo, k)}; }

// The operators: the operations above, operands in the order written (a
// double or a float operand is the binary64 it converts to exactly).
[[gnu::always_inline]] inline dd operator+(const dd& x, const dd& y) { return add(x, y); }
[[gnu::always_inline]] inline dd operator+(const dd& x, double y) { return add(x, y); }
[[gnu::always_inline]] inline dd operator+(double x, const dd& y) { return add(y, x); }
[[gnu::always_inline]] inline dd operator-(const dd& x, const dd& y) { return add(x, -y); }
[[gnu::always_inline]] inline dd operator-(const dd& x, double y) { return add(x, -y); }
[[gnu::always_inline]] inline dd operator-(double x, const dd& y) { return add(-y, x); }
[[gnu::always_inline]] inline dd operator*(const dd& x, const dd& y) { return mul(x, y); }
[[gnu::always_inline]] inline dd operator*(const dd& x, double y) { return mul(x, y); }
[[gnu::always_inline]] inline dd operator*(double x, const dd& y) { return mul(y, x); }
[[gnu::always_inline]] inline dd operator/(const dd& x, const dd& y) { return div(x, y); }
[[gnu::always_inline]] inline dd operator/(const dd& x, double y) { return div(x, y); }
[[gnu::always_inline]] inline dd operator/(double x, const dd& y) { return div(dd(x), y); }
inline dd operator+(const dd& x, float y) { return add(x, double(y)); }
inline dd operator+(float x, const dd& y) { return add(y, double(x)); }
inline dd operator-(const dd& x, float y) { return add(x, -double(y)); }
inline dd operator-(float x, const dd& y) { return add(-y, double(x)); }
inline dd operator*(const dd& x, float y) { return mul(x, double(y)); }
inline dd operator*(float x, const dd& y) { return mul(y, double(x)); }
inline dd operator/(const dd& x, float y) { return div(x, double(y)); }
inline dd operator/(float x, const dd& y) { return div(dd(double(x)), y); }
inline dd operator+(const dd& x, int y) { return add(x, double(y)); }
inline dd operator-(const dd& x, int y) { return add(x, -double(y)); }
inline dd operator*(const dd& x, int y) { return mul(x, double(y)); }
inline dd operator/(const dd& x, int y) { return div(x, double(y)); }
inline dd& operator+=(dd& x, const dd& y) { return x = x + y; }
inline dd& operator-=(dd& x, const dd& y) { return x = x - y; }
inline dd& operator*=(dd& x, const dd& y) { return x = x * y; }
inline dd& operator/=(dd& x, const dd& y) { return x = x / y; }

// Comparisons of normalised values (|lo| ≤ ulp(hi)/2): exact.
inline bool operator==(const dd& x, const dd& y) { return x.hi == y.hi && x.lo == y.lo; }
inline bool operator<(const dd& x, const dd& y) { return x.hi < y.hi || (x.hi == y.hi && x.lo < y.lo); }
inline bool operator>(const dd& x, const dd& y) { return y < x; }
inline bool operator<=(const dd& x, const dd& y) { return !(y < x); }
inline bool operator>=(const dd& x, const dd& y) { return !(x < y); }
inline dd fabs(const dd& x) { return x.hi < 0 || (x.hi == 0 && x.lo < 0) ? -x : x; }

// Elementary functions (ddouble/src/elementary.cpp) -----------------------------

// sin x and cos x for |x| ≤ 2^20: relative error ≤ 16u² + 2^-150/|result|
// (the argument is reduced by π/2 held to 161 bits).
dd sin(const dd& x);
dd cos(const dd& x);
// tan x for |x| ≤ 2^20: relative error ≤ 40u² + 2^-149/min(|sin x|, |cos x|).
dd tan(const dd& x);
// e^x for -746 < x.hi < 709.79: relative error ≤ 8u² where e^x ≥ 2^-968
// (x ≥ -670.96); below, where the trailing part and then the leading one
// underflow, ≤ 8u²·e^x + 2^-1074 absolute (a subnormal result has no relative
// bound).  Rounded upward or downward: ≤ 32u², and 32u²·e^x + 2^-1073.
// {+inf, 0} for x.hi ≥ 709.79 and where e^x ≥ 2^1024·(1 + 8u²) (32u²
// directed); finite within the bound where e^x ≤ DBL_MAX·(1 - 8u²) (32u²);
// either between, within 2^-52 of x = 1024·ln 2 ≈ 709.782712893384.  +0 for
// x.hi ≤ -746 (e^x < 2^-1076); NaN for NaN.
dd exp(const dd& x);
// x^y for x > 0, from the C library's binary64 pow of the leading part:
// relative error ≤ 2^-52 only (it gives the length of a series, no digit).
dd pow(const dd& x, float y);

}  // namespace ddouble
