// Remainder, sine, cosine and tangent of a quad.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "internal.hpp"
#include "quadruple_precision.hpp"

namespace quadruple_precision {

namespace {

// Below tol15 the Taylor term is carried in binary64 and added into lo; the
// series stops once the term is at most tol30.
constexpr double tol15 = 1.0e-15;
constexpr double tol30 = 1.0e-30;
static_assert(std::bit_cast<std::uint64_t>(tol15) == 0x3CD203AF9EE75616);
static_assert(std::bit_cast<std::uint64_t>(tol30) == 0x39B4484BFEEBC2A0);

// The largest finite binary64 (0x7FEFFFFFFFFFFFFF), the tangent at a zero cosine.
constexpr double largest = std::numeric_limits<double>::max();

bool is_odd(int n) { return n != 2 * (n / 2); }

// One term of the Taylor series: term = term * d / i, and sum = sum +- term.
// While the term is above tol15 it is formed in quad arithmetic; below, only
// its leading part is carried (term.hi * d.hi / i in one extended expression)
// and added into sum.lo.  Powers of two among the even divisors divide each
// component exactly.
void taylor_step(quad& term, quad& sum, quad d, int i, bool pos) {
  if (std::fabs(term.hi) > tol15) {
    term = longmul(term, d);
    if (i == 2 || i == 4 || i == 8) {
      term.hi = ext(term.hi) / i;
      term.lo = ext(term.lo) / i;
    } else {
      term = div_quad_dp(term, static_cast<double>(i));
    }
    sum = pos ? longadd(sum, term) : longsub(sum, term);
  } else {
    term.hi = (ext(term.hi) * d.hi) / i;
    sum.lo = pos ? ext(sum.lo) + term.hi : ext(sum.lo) - term.hi;
  }
}

}  // namespace

void longmodr(quad a, quad b, int& n, quad& rem) {
  if (b.hi == 0.0) {
    detail::report(" *** Error in longmodr - 3rd argument zero ***");
    return;
  }
  const quad temp = longdiv(a, b);
  n = detail::nearest_through_binary32(temp.hi);
  const double dn = n;
  const quad r1 = longsub(quad(a.hi, 0.0), exactmul2(dn, b.hi));
  const quad r2 = longadd(quad(a.lo, 0.0), r1);
  rem = longsub(r2, exactmul2(dn, b.lo));
}

void longcst(quad a, quad& b, bool sine, bool cosine, bool tangent) {
  // a = npi pi + angle, angle = ipt pi/40 + d.
  int npi = 0;
  quad angle;
  longmodr(a, pi, npi, angle);
  int ipt = 0;
  quad d;
  longmodr(angle, piby40, ipt, d);
  if (ipt < -20 || ipt > 20) {
    // The reduction has failed (argument beyond 2^18 pi, infinite or NaN).
    b = quad(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
    return;
  }

  // sum1 = cos d - 1 and sum2 = sin d - d, the terms alternating in sign from
  // -d^2/2 and -d^3/6 on.
  quad sum1;
  quad sum2;
  bool pos = false;
  quad term = d;
  int i = 2;
  do {
    taylor_step(term, sum1, d, i, pos);  // cosine series, i even
    ++i;
    taylor_step(term, sum2, d, i, pos);  // sine series, i odd
    ++i;
    pos = !pos;
  } while (std::fabs(term.hi) > tol30);  // a NaN term stops too

  sum1 = quad_add_dp(sum1, 1.0);  // cos d
  sum2 = longadd(sum2, d);        // sin d

  // sin x0 and cos x0 for x0 = ipt pi/40.
  const int k = ipt < 0 ? -ipt : ipt;
  const quad s0 = ipt >= 0 ? sine_table[k] : negate_quad(sine_table[k]);
  const quad c0 = sine_table[20 - k];

  quad sine_value;
  if (sine || tangent) {
    // sin(x0 + d) = cos d sin x0 + sin d cos x0
    b = longmul(sum1, s0);
    b = longadd(b, longmul(sum2, c0));
    if (is_odd(npi)) b = negate_quad(b);
    sine_value = b;
  }
  if (cosine || tangent) {
    // cos(x0 + d) = cos d cos x0 - sin d sin x0
    b = longmul(sum2, s0);
    b = longsub(longmul(sum1, c0), b);
    if (is_odd(npi)) b = negate_quad(b);
  }
  if (tangent) {
    if (b.hi == 0.0) {
      detail::report(" *** Infinite tangent - routine longcst ***");
      b = quad(largest, 0.0);
      return;
    }
    b = longdiv(sine_value, b);
  }
}

quad longsin(quad a) {
  quad b;
  longcst(a, b, true, false, false);
  return b;
}

quad longcos(quad a) {
  quad b;
  longcst(a, b, false, true, false);
  return b;
}

quad longtan(quad a) {
  quad b;
  longcst(a, b, false, false, true);
  return b;
}

}  // namespace quadruple_precision
