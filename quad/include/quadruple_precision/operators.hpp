// The operator map of `quad`: every operator, for every pair of operand types,
// calls its named procedure, with the operands in the written order.
//
//   quad op quad       longadd, longsub, longmul, longdiv
//   quad op int/float/double, int/float/double op quad
//                      the mixed-mode procedures (quad_add_real, dp_sub_quad,
//                      mult_real_quad, div_quad_int, ...)
//   -quad              negate_quad
//   <, <=, ==, >=, >   quad_lt ... quad_gt (quad, quad only)
//
// Operands of other built-in types (long, unsigned, long double, ...) match no
// overload exactly and make the expression ambiguous instead of converting
// silently.  The functions sqrt, exp, log, sin, cos, tan, pow and abs are found
// by argument-dependent lookup, so generic code written for a built-in real
// (`using std::tan; tan(x)`) calls the module's procedures for a quad.
#pragma once

#include <concepts>

#include "elementary.hpp"
#include "trigonometric.hpp"

namespace quadruple_precision {

QUADRUPLE_PRECISION_INLINE quad operator+(quad a, quad c) { return longadd(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator-(quad a, quad c) { return longsub(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator*(quad a, quad c) { return longmul(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator/(quad a, quad c) { return longdiv(a, c); }
QUADRUPLE_PRECISION_INLINE constexpr quad operator-(quad a) { return negate_quad(a); }
QUADRUPLE_PRECISION_INLINE constexpr quad operator+(quad a) { return a; }

QUADRUPLE_PRECISION_INLINE quad operator+(quad a, int c) { return quad_add_int(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator+(quad a, float c) { return quad_add_real(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator+(quad a, double c) { return quad_add_dp(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator+(int c, quad a) { return int_add_quad(c, a); }
QUADRUPLE_PRECISION_INLINE quad operator+(float c, quad a) { return real_add_quad(c, a); }
QUADRUPLE_PRECISION_INLINE quad operator+(double c, quad a) { return dp_add_quad(c, a); }

QUADRUPLE_PRECISION_INLINE quad operator-(quad a, int c) { return quad_sub_int(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator-(quad a, float c) { return quad_sub_real(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator-(quad a, double c) { return quad_sub_dp(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator-(int a, quad c) { return int_sub_quad(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator-(float a, quad c) { return real_sub_quad(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator-(double a, quad c) { return dp_sub_quad(a, c); }

QUADRUPLE_PRECISION_INLINE quad operator*(quad a, int i) { return mult_quad_int(a, i); }
QUADRUPLE_PRECISION_INLINE quad operator*(quad a, float b) { return mult_quad_real(a, b); }
QUADRUPLE_PRECISION_INLINE quad operator*(quad a, double b) { return mult_quad_dp(a, b); }
QUADRUPLE_PRECISION_INLINE quad operator*(int i, quad a) { return mult_int_quad(i, a); }
QUADRUPLE_PRECISION_INLINE quad operator*(float a, quad b) { return mult_real_quad(a, b); }
QUADRUPLE_PRECISION_INLINE quad operator*(double b, quad a) { return mult_dp_quad(b, a); }

QUADRUPLE_PRECISION_INLINE quad operator/(quad a, int b) { return div_quad_int(a, b); }
QUADRUPLE_PRECISION_INLINE quad operator/(quad a, float b) { return div_quad_real(a, b); }
QUADRUPLE_PRECISION_INLINE quad operator/(quad a, double b) { return div_quad_dp(a, b); }
QUADRUPLE_PRECISION_INLINE quad operator/(int a, quad c) { return div_int_quad(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator/(float a, quad c) { return div_real_quad(a, c); }
QUADRUPLE_PRECISION_INLINE quad operator/(double a, quad c) { return div_dp_quad(a, c); }

inline bool operator<(quad x, quad y) { return quad_lt(x, y); }
inline bool operator<=(quad x, quad y) { return quad_le(x, y); }
inline bool operator==(quad x, quad y) { return quad_eq(x, y); }
inline bool operator>=(quad x, quad y) { return quad_ge(x, y); }
inline bool operator>(quad x, quad y) { return quad_gt(x, y); }

// Compound assignments a op= c, i.e. a = a op c, for c of exactly one of the
// operand types of the map.
template <class T>
concept quad_operand =
    std::same_as<T, quad> || std::same_as<T, int> || std::same_as<T, float> || std::same_as<T, double>;

template <quad_operand T>
QUADRUPLE_PRECISION_INLINE quad& operator+=(quad& a, T c) {
  return a = a + c;
}
template <quad_operand T>
QUADRUPLE_PRECISION_INLINE quad& operator-=(quad& a, T c) {
  return a = a - c;
}
template <quad_operand T>
QUADRUPLE_PRECISION_INLINE quad& operator*=(quad& a, T c) {
  return a = a * c;
}
template <quad_operand T>
QUADRUPLE_PRECISION_INLINE quad& operator/=(quad& a, T c) {
  return a = a / c;
}

// The mathematical functions under their usual names.
inline quad sqrt(quad a) { return longsqrt(a); }
inline quad exp(quad x) { return longexp(x); }
inline quad log(quad x) { return longlog(x); }
inline quad sin(quad a) { return longsin(a); }
inline quad cos(quad a) { return longcos(a); }
inline quad tan(quad a) { return longtan(a); }
inline quad pow(quad a, int i) { return quad_pow_int(a, i); }
inline quad pow(quad a, float r) { return quad_pow_real(a, r); }
inline quad pow(quad a, double d) { return quad_pow_dp(a, d); }
inline quad pow(quad a, quad q) { return quad_pow_quad(a, q); }
inline constexpr quad abs(quad a) { return qabs(a); }

}  // namespace quadruple_precision
