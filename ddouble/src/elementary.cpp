// sin, cos, tan: the argument reduced by π/2, then the Taylor series of the
// reduced argument; exp: the argument reduced by ln 2, then the Taylor series;
// pow for the length of a series.
#include <cassert>
#include <cmath>

#include "ddouble.hpp"

namespace ddouble {

namespace {

// π/2 = P1 + P2 + P3 + P4 to 2^-218 (each part the binary64 nearest to the
// rest): k·P1, k·P2, k·P3 are exact double-doubles for any integer k.
constexpr double P1 = 0x1.921fb54442d18p+0, P2 = 0x1.1a62633145c07p-54, P3 = -0x1.f1976b7ed8fbcp-110,
                 P4 = 0x1.4cf98e804177dp-164;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;

struct reduced {
  dd r;   // x - k·π/2, |r| ≤ π/4 (a little more where x.hi rounds k)
  int q;  // k mod 4
};

// x - k·π/2 with k the integer nearest x·2/π.  For |x| ≤ 2^20 the partial
// differences stay below 2^-33·|k| beyond r, and their roundings (3u² each,
// relative) leave r within 2^-131 of its exact value.  k is rounded to
// nearest whatever the rounding mode (std::round, halves away from zero):
// rounded upward, as the directed runs of an error estimate round, a small x
// would take k = 1 and a reduced argument near -π/2, where the series errs
// by 2^-100.
reduced reduce(const dd& x) {
  assert(std::fabs(x.hi) <= 0x1p20);
  const double k = std::round(x.hi * two_over_pi);
  dd r = x - two_prod(k, P1);
  r = r - two_prod(k, P2);
  r = r - two_prod(k, P3);
  r = r - k * P4;
  const long long n = static_cast<long long>(k);
  return {r, static_cast<int>(((n % 4) + 4) % 4)};
}

// sin r = r·(1 - r²/(2·3)·(1 - r²/(4·5)·(1 - ...))) to the term r^31/31!,
// below 2^-120 of sin r for |r| ≤ 0.8.
dd sin_reduced(const dd& r) {
  const dd r2 = r * r;
  dd t = 1.0;
  for (int k = 31; k >= 3; k -= 2) t = 1.0 - (r2 * t) / double((k - 1) * k);
  return r * t;
}

// cos r = 1 - r²/(1·2)·(1 - r²/(3·4)·(1 - ...)) to the term r^30/30!.
dd cos_reduced(const dd& r) {
  const dd r2 = r * r;
  dd t = 1.0;
  for (int k = 30; k >= 2; k -= 2) t = 1.0 - (r2 * t) / double((k - 1) * k);
  return t;
}

// ln 2 = L1 + L2 + L3 to 2^-157 (each part the nearest to the rest, L1 to
// 42 bits): k·L1 is exact for |k| < 2^11, and k·L2, k·L3 need a product's
// error term or none.
constexpr double L1 = 0x1.62e42fefa38p-1, L2 = 0x1.ef35793c7673p-45, L3 = 0x1.f97b57a079a19p-103;
constexpr double one_over_ln2 = 0x1.71547652b82fep+0;

struct reduced_by_ln2 {
  dd r;   // x - k·ln 2, |r| ≤ ln2/2 + 2^-42
  int k;
};

// x - k·ln 2 with k the integer nearest x/ln 2, for -746 < x.hi < 709.79
// (|k| ≤ 1076).  x.hi - k·L1 is exact: both are multiples of ulp(x.hi) (2^-42
// is one, as |x.hi| < 2^10), which is at least 2^-54 where k ≠ 0, and their
// difference is below 1/2.  Its sum with x.lo is then the exact double-double
// x - k·L1, as the difference, when not zero, is at least ulp(x.hi) ≥ 2|x.lo|.
// k·(L2 + L3) is held as two_prod(k, L2) with k·L3 added to its trailing
// part, within 2^-137; the one inexact subtraction errs by 3u²·|r|.  So r is
// within 3u²·0.3466 + 2^-136 < 1.04u² of x - k·ln 2.  k is rounded to nearest
// in any rounding mode (as in `reduce`); a product x.hi/ln 2 rounded one way
// moves the bound on |r| by less than 2^-42.
reduced_by_ln2 reduce_by_ln2(const dd& x) {
  const double k = std::round(x.hi * one_over_ln2);
  const dd p2 = two_prod(k, L2);
  const dd k_times_l2_l3 = fast_two_sum(p2.hi, p2.lo + k * L3);
  const dd r = (x - k * L1) - k_times_l2_l3;
  return {r, static_cast<int>(k)};
}

// exp r = 1 + r·(1 + r/2·(1 + r/3·(··· (1 + r/23)))), the Taylor series to
// r^23/23!, for |r| ≤ 0.3466.  The terms left out add up to less than
// 1.02·|r|^24/24! < 0.002u² of exp r ≥ 0.707.
//
// Rounding: t_j = 1 + (r·t_{j+1})/j errs relatively by ε_j ≤ 2u² (the sum,
// add(dd, double)) + ρ_j·(5u² (the product) + 3u² (the quotient, exact for
// j = 1, 2) + ε_{j+1}), where ρ_j = |t_j - 1|/|t_j| ≤ 0.4143, 0.1833, 0.1188,
// 0.0882, 0.0701, ... for j = 1, 2, 3, 4, 5 at |r| ≤ 0.3466 (largest at r =
// -0.3466 for j = 1).  Unrolled from j = 23, where ε_24 = 0: ε_1 ≤ 5.53u².
// With the reduction (1.04u², an error in r being the same relative error in
// exp r) and the series' remainder: exp errs by 6.57u² at most where the
// scaling by 2^k is exact, and the trailing part's underflow adds 2^-1075 at
// most, 0.5u² of e^x ≥ 2^-968: 8u² stated.  Rounded upward or downward each
// operation errs by up to 2u, and the same terms with 2u for u come to
// 4·6.57u² < 26.3u², and the trailing part's underflow and renormalisation
// add 2^-1073 at most, 2u² of e^x ≥ 2^-968: 32u² stated (the double-word
// bounds are proven for rounding to nearest only, so this one is an
// estimate, which the test measures).
//
// Squaring exp(r/2^s) instead would double the relative error at each
// squaring, which only exp(r) - 1 carried through the squarings avoids; the
// series of r itself needs no such second function.
dd exp_reduced(const dd& r) {
  dd t = 1.0;
  for (int j = 23; j >= 1; --j) t = 1.0 + (r * t) / double(j);
  return t;
}

}  // namespace

dd exp(const dd& x) {
  if (std::isnan(x.hi)) return dd(x.hi);
  if (x.hi <= -746) return 0.0;  // exp x < 2^-1076
  if (x.hi >= 709.79) return HUGE_VAL;  // exp x > 2^1024
  const reduced_by_ln2 a = reduce_by_ln2(x);
  const dd p = exp_reduced(a.r);  // in [0.707, 1.415]
  // p·2^1024 is finite while p.hi < 1; std::ldexp rounds once where the
  // parts fall below 2^-1022 (and would give DBL_MAX for an overflow
  // rounded downward: the test here gives +inf in every rounding mode).
  if (a.k == 1024 && p.hi >= 1) return HUGE_VAL;
  const dd y = ldexp(p, a.k);
  // For k ≤ -968 the trailing part, rounded to a multiple of 2^-1074, may
  // reach half an ulp of the leading one, a tie that rounds the sum away
  // from it: renormalised, exactly when rounding to nearest; rounded one way
  // exactly too for k < -968 (both parts and the error of their sum are
  // multiples of 2^-1074 below 2^-1021), within 2^-1074 for k = -968.
  return a.k <= -968 ? fast_two_sum(y.hi, y.lo) : y;
}

dd sin(const dd& x) {
  const reduced a = reduce(x);
  switch (a.q) {
    case 0: return sin_reduced(a.r);
    case 1: return cos_reduced(a.r);
    case 2: return -sin_reduced(a.r);
    default: return -cos_reduced(a.r);
  }
}

dd cos(const dd& x) {
  const reduced a = reduce(x);
  switch (a.q) {
    case 0: return cos_reduced(a.r);
    case 1: return -sin_reduced(a.r);
    case 2: return -cos_reduced(a.r);
    default: return sin_reduced(a.r);
  }
}

dd tan(const dd& x) {
  const reduced a = reduce(x);
  const dd s = sin_reduced(a.r), c = cos_reduced(a.r);
  return a.q % 2 == 0 ? s / c : -(c / s);
}

dd pow(const dd& x, float y) { return dd(std::pow(x.hi, static_cast<double>(y))); }

}  // namespace ddouble
