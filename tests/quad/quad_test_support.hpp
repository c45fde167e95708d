// Helpers of the double-double tests: bit patterns, an optimisation barrier,
// __float128 references and random operands.
#pragma once

#include <gtest/gtest.h>
#include <quadmath.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "quadruple_precision.hpp"

namespace quad_test {

using quadruple_precision::quad;
using f128 = __float128;

inline std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }
inline double from_bits(std::uint64_t u) { return std::bit_cast<double>(u); }
inline quad quad_bits(std::uint64_t hi, std::uint64_t lo) { return quad(from_bits(hi), from_bits(lo)); }

// Hides a value from the optimiser, so that the code under test runs at run
// time and is not folded at compile time.
template <class T>
T opaque(T v) {
  asm volatile("" : "+m"(v));
  return v;
}

inline std::string hex(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "0x%016" PRIX64 " (%.17g)", bits(d), d);
  return buf;
}

// Both fields of q have exactly the given bits.
inline testing::AssertionResult has_bits(const quad& q, std::uint64_t hi, std::uint64_t lo) {
  if (bits(q.hi) == hi && bits(q.lo) == lo) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got (" << hex(q.hi) << ", " << hex(q.lo) << "), expected ("
                                     << hex(from_bits(hi)) << ", " << hex(from_bits(lo)) << ")";
}

// The two values are the same bits, field by field.
inline testing::AssertionResult same_bits(const quad& a, const quad& b) { return has_bits(a, bits(b.hi), bits(b.lo)); }

inline testing::AssertionResult is_nan_pair(const quad& q) {
  if (q.hi != q.hi && q.lo != q.lo) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got (" << hex(q.hi) << ", " << hex(q.lo) << "), expected (NaN, NaN)";
}

// The exact value hi + lo (exact in binary128 for a normalised or nearly
// normalised pair).
inline f128 value(const quad& q) { return f128(q.hi) + f128(q.lo); }

// The double-double nearest to x.
inline quad to_quad(f128 x) {
  const double hi = double(x);
  return quad(hi, double(x - f128(hi)));
}

inline double to_double(f128 x) { return double(x); }

// Random normalised double-double operands with a log-uniform magnitude
// between 2^emin and 2^emax and a random sign.
class random_quads {
 public:
  explicit random_quads(std::uint64_t seed) : rng_(seed) {}

  quad operand(int emin, int emax) {
    std::uniform_int_distribution<int> exponent(emin, emax - 1);
    const f128 m = f128(unit_(rng_)) + f128(unit_(rng_)) * ldexpq(1, -53) + f128(unit_(rng_)) * ldexpq(1, -106);
    const f128 v = ldexpq(1 + m, exponent(rng_));
    return to_quad((rng_() & 1) ? -v : v);
  }

  // A normalised double-double uniformly distributed in [lo, hi).
  quad uniform(double lo, double hi) {
    const f128 v = f128(lo) + (f128(unit_(rng_)) + f128(unit_(rng_)) * ldexpq(1, -53)) * (f128(hi) - f128(lo));
    return to_quad(v);
  }

  // A binary64 with a random 53-bit significand, a random sign and an
  // exponent in [emin, emax).
  double binary64(int emin, int emax) {
    std::uniform_int_distribution<int> exponent(emin, emax - 1);
    const double v = std::ldexp(1.0 + unit_(rng_), exponent(rng_));
    return (rng_() & 1) ? -v : v;
  }

  std::mt19937_64& engine() { return rng_; }

 private:
  std::mt19937_64 rng_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
};

// Runs f with standard output captured and returns what it wrote.
template <class F>
std::string captured_stdout(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

}  // namespace quad_test
