// binary128 (113-bit significand) for the independent solutions of the
// tests: __float128 with libquadmath on x86, long double where it is
// binary128 (aarch64).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <quadmath.h>
namespace reference {
using f128 = __float128;
}
#else
#include <cfloat>
#include <cmath>
static_assert(LDBL_MANT_DIG == 113, "long double is binary128 here");
namespace reference {
using f128 = long double;
}
inline long double fabsq(long double x) { return std::fabs(x); }
inline long double sqrtq(long double x) { return std::sqrt(x); }
inline long double sinq(long double x) { return std::sin(x); }
inline long double cosq(long double x) { return std::cos(x); }
#endif
