// sin, cos, tan: the argument reduced by π/2, then the Taylor series of the
// reduced argument; pow for the length of a series.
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

}  // namespace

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
