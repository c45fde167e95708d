// Arcsine, arccosine, arctangent and two-argument arctangent of a quad.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "internal.hpp"
#include "quadruple_precision.hpp"

namespace quadruple_precision {

namespace {

// Branch threshold on |a.hi|: 0.866 as a binary32 constant, compared as
// binary64.  At and above it the first value comes from the complementary
// function of a square root, which keeps the Newton step well conditioned
// near |a| = 1.
constexpr double threshold = 0.866f;
static_assert(std::bit_cast<std::uint64_t>(threshold) == 0x3FEBB645A0000000);

constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();

// cos(v)^2 from the binary64 cosine, squared in 64 bits and rounded once.
double cosine_squared(double v) {
  const double c = std::cos(v);
  return ext(c) * c;
}

}  // namespace

quad longasin(quad a) {
  if (a.hi < -1.0 || a.hi > 1.0) {
    detail::report(" *** Argument outside range for longasin ***");
    // No real arcsine: (NaN, NaN), as for longsqrt of a negative number.
    return quad(quiet_nan, quiet_nan);
  }
  if (std::fabs(a.hi) < threshold) {
    // y + (a - sin y) / cos y
    const quad y(std::asin(a.hi), 0.0);
    const double cosine = std::cos(y.hi);
    return longadd(y, div_quad_dp(longsub(a, longsin(y)), cosine));
  }
  // c = cos(arcsin |a|) = sqrt(1 - a^2); y = arcsin |a| = arccos c, refined
  // as y + (cos y - c) / sin y.
  const quad c = longsqrt(dp_sub_quad(1.0, longmul(a, a)));
  const quad y(std::acos(c.hi), 0.0);
  const double sine = std::sin(y.hi);
  const quad result = longadd(y, div_quad_dp(longsub(longcos(y), c), sine));
  return a.hi < 0.0 ? negate_quad(result) : result;
}

quad longacos(quad a) {
  if (a.hi < -1.0 || a.hi > 1.0) {
    detail::report(" *** Argument outside range for longacos ***");
    return quad(quiet_nan, quiet_nan);
  }
  if (std::fabs(a.hi) < threshold) {
    // y + (cos y - a) / sin y
    const quad y(std::acos(a.hi), 0.0);
    const double sine = std::sin(y.hi);
    return longadd(y, div_quad_dp(longsub(longcos(y), a), sine));
  }
  // c = sin(arccos(|a|) / 2) = sqrt((1 - |a|) / 2); y = arcsin c refined as
  // y - (sin y - c) / cos y, and arccos |a| = 2y.
  const quad c = longsqrt(div_quad_int(dp_sub_quad(1.0, qabs(a)), 2));
  const quad y(std::asin(c.hi), 0.0);
  const double cosine = std::cos(y.hi);
  const quad result = mult_quad_int(longsub(y, div_quad_dp(longsub(longsin(y), c), cosine)), 2);
  // arccos(-|a|) = pi - arccos |a|
  return a.hi < 0.0 ? longsub(pi, result) : result;
}

quad longatan(quad a) {
  // y - (tan y - a) cos^2 y
  const quad y(std::atan(a.hi), 0.0);
  const double k = cosine_squared(y.hi);
  return longsub(y, mult_quad_dp(longsub(longtan(y), a), k));
}

quad qatan2(quad y, quad x) {
  const quad z(std::atan2(y.hi, x.hi), 0.0);
  if (x.hi == 0.0) return z;
  // z - (tan z - y/x) cos^2 z
  const double k = cosine_squared(z.hi);
  return longsub(z, mult_quad_dp(longsub(longtan(z), longdiv(y, x)), k));
}

}  // namespace quadruple_precision
