// Square root, exponential, logarithm and powers of a quad.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "internal.hpp"
#include "quadruple_precision.hpp"

namespace quadruple_precision {

namespace {

constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();

// Natural logarithm of the largest finite binary64 (0x40862E42FEFA39EF) and of
// 2^-1022 (0xC086232BDD7ABCD2): the range of a^i on the logarithm route.
constexpr double log_largest = 709.782712893384;
constexpr double log_smallest_normal = -708.3964185322641;
static_assert(std::bit_cast<std::uint64_t>(log_largest) == 0x40862E42FEFA39EF);
static_assert(std::bit_cast<std::uint64_t>(log_smallest_normal) == 0xC086232BDD7ABCD2);

// Binary exponent e of v = m * 2^e with 0.5 <= |m| < 1; 0 for v = 0.
int binary_exponent(double v) {
  int e = 0;
  (void)std::frexp(v, &e);
  return e;
}

void report_pow_int_overflow() { detail::report("** Exponential overflow in routine QUAD_POW_INT **"); }

// a^e = exp(log(a) * e) for the real exponents, the product formed by
// `times_exponent` (the mixed procedure of the exponent's type).  A negative
// base is reported and gives 0, as does a zero base.
template <class TimesExponent>
quad power_through_logarithm(quad a, TimesExponent times_exponent) {
  if (a.hi < 0.0) {
    detail::report(" *** Error: attempt to raise negative quad. prec. number to a real power ***");
    return quad(0.0, 0.0);
  }
  if (a.hi > 0.0) return longexp(times_exponent(longlog(a)));
  return quad(0.0, 0.0);
}

}  // namespace

quad longsqrt(quad a) {
  if (a.hi < 0.0) {
    detail::report(" *** Negative argument for longsqrt ***");
    // No real root: the result is (NaN, NaN), as for any invalid operation
    // of the arithmetic, so that it cannot pass for a value.
    return quad(quiet_nan, quiet_nan);
  }
  if (a.hi == 0.0) return quad(0.0, 0.0);
  // The root of a.hi formed in 64 bits and rounded to binary64 where stored.
  const double t = std::sqrt(ext(a.hi));
  const quad tt = exactmul2(t, t);
  // Newton correction (a - t^2) / (2t), never rounded to binary64 on its own.
  const ext c = ((((ext(a.hi) - tt.hi) - tt.lo) + a.lo) * 0.5) / t;
  quad res;
  res.hi = ext(t) + c;
  res.lo = (ext(t) - res.hi) + c;
  return res;
}

quad longexp(quad x) {
  // x = iy ln 2 + 2y with |y| <= about ln 2 / 4.
  quad y = longdiv(x, ln2);
  if (std::fabs(static_cast<float>(y.hi)) >= 0x1p31f) {
    // The multiple of ln 2 does not fit a 32-bit integer (|x| >= about
    // 1.49e9): e^x is far outside binary64, +infinity, or zero for x < 0.
    return y.hi > 0.0 ? quad(std::numeric_limits<double>::infinity(), 0.0) : quad(0.0, 0.0);
  }
  const int iy = detail::nearest_through_binary32(y.hi);
  y = longmul(quad_sub_dp(y, static_cast<double>(iy)), ln2);
  y = qscale(y, -1);
  const quad ysq = longmul(y, y);

  // e^y = (sum2 + sum1) / (sum2 - sum1), the (9, 9) Pade approximant, with
  // sum1 = y (y^8 + 3960 y^6 + 2162160 y^4 + 302702400 y^2 + 8821612800) and
  // sum2 = 90 y^8 + 110880 y^6 + 30270240 y^4 + 2075673600 y^2 + 17643225600.
  quad s = quad_add_real(ysq, 3960.0f);
  s = quad_add_dp(longmul(s, ysq), 2162160.0);
  s = quad_add_dp(longmul(s, ysq), 302702400.0);
  s = quad_add_dp(longmul(s, ysq), 8821612800.0);
  const quad sum1 = longmul(y, s);

  s = mult_real_quad(90.0f, ysq);
  s = quad_add_real(s, 110880.0f);
  s = quad_add_dp(longmul(s, ysq), 30270240.0);
  s = quad_add_dp(longmul(s, ysq), 2075673600.0);
  s = longmul(s, ysq);
  const quad sum2 = quad_add_dp(s, 17643225600.0);

  // e^y = 1 + 2 temp, so e^(2y) = (1 + 2 temp)^2 = 4 temp (temp + 1) + 1.
  const quad temp = longdiv(sum1, longsub(sum2, sum1));
  y = longmul(temp, quad_add_dp(temp, 1.0));
  y = qscale(y, 2);
  y = quad_add_dp(y, 1.0);
  return qscale(y, iy);
}

quad longlog(quad x) {
  const quad y(std::log(x.hi), 0.0);
  const quad expy = longexp(y);
  const quad f = qscale(longsub(expy, x), 1);
  return longsub(y, longdiv(f, longadd(expy, x)));
}

quad quad_pow_int(quad a, int i) {
  if (i == 0) return quad(1.0, 0.0);

  // |i| as an unsigned value, so that i = -2^31 is no overflow.
  const unsigned magnitude = i < 0 ? 0u - static_cast<unsigned>(i) : static_cast<unsigned>(i);

  if (magnitude <= 1023) {
    constexpr int emax = 1024;
    unsigned ia = magnitude;
    bool first = true;
    quad power = a;
    quad result;
    for (int j = 0; j <= 9; ++j) {
      const unsigned bit = 1u << j;
      if (ia & bit) {
        if (first) {
          result = power;
          first = false;
        } else {
          if (binary_exponent(power.hi) + binary_exponent(result.hi) > emax) {
            report_pow_int_overflow();
            return result;  // the product so far, not inverted for i < 0
          }
          result = longmul(result, power);
        }
        ia &= ~bit;
        if (ia == 0) break;
      }
      if (binary_exponent(power.hi) > emax / 2) {
        report_pow_int_overflow();
        // Before the first factor there is no partial product to return: the
        // result is (NaN, NaN), as for an overflowing product.
        return first ? quad(quiet_nan, quiet_nan) : result;
      }
      power = longmul(power, power);
    }
    if (i < 0) result = longdiv(quad(1.0, 0.0), result);
    return result;
  }

  // |i| >= 1024: a^i = e^(i ln a), with the range decided on the binary64
  // logarithm of |a.hi| times i, formed in 64 bits and not rounded.
  if (!(a.hi < 0.0) && !(a.hi > 0.0)) return quad(0.0, 0.0);  // zero or NaN
  const ext p = ext(static_cast<double>(i)) * std::log(std::fabs(a.hi));
  if (p > log_largest) {
    report_pow_int_overflow();
    // The power overflows binary64: (NaN, NaN), as for an overflowing product.
    return quad(quiet_nan, quiet_nan);
  }
  if (p < log_smallest_normal) return quad(0.0, 0.0);
  if (a.hi < 0.0) {
    const quad r = longexp(mult_quad_int(longlog(negate_quad(a)), i));
    return i != 2 * (i / 2) ? negate_quad(r) : r;
  }
  return longexp(mult_quad_int(longlog(a), i));
}

quad quad_pow_real(quad a, float r) {
  return power_through_logarithm(a, [r](quad l) { return mult_quad_real(l, r); });
}

quad quad_pow_dp(quad a, double d) {
  return power_through_logarithm(a, [d](quad l) { return mult_quad_dp(l, d); });
}

quad quad_pow_quad(quad a, quad q) {
  return power_through_logarithm(a, [q](quad l) { return longmul(l, q); });
}

}  // namespace quadruple_precision
